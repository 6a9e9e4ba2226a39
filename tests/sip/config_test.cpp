/*
 * Checks how sip::config::load turns the values of a Given into sip::Settings. A mandatory value
 * that is missing or malformed makes it throw, while an optional value that does not pass is
 * skipped and the load goes on. The two tables of cases start from valid() and change one thing
 * through a lambda; one then compares the error message, the other asks a predicate about the
 * loaded settings. The other tests cover the defaults, a larger set of values, the URI scheme and
 * the order of the checks.
 */
#include "sip/config.h"

#include "qstring_printer.h"
#include "sip/exceptions.h"
#include "transports/fake_socket.h"

#include <gtest/gtest.h>

namespace {

using sip::config::Given;

// The least that loads: take away any of the three values and load refuses it. Each call builds a
// new socket and record, so a case can spoil its copy without touching the others.
Given valid() {
  Given g;
  g.sockets = sip::SocketList{std::make_shared<kqtest::FakeSocket>()};
  g.uri = QStringLiteral("alice@sip.example.com");
  g.transport_type = sip::TransportType::WS;
  return g;
}

TEST(SipSettings, DefaultsAndAFreshViaHostPerRecord) {
  const sip::Settings a;
  const sip::Settings b;
  // Twelve characters differ from record to record, followed by the 8 of ".invalid", a top-level
  // domain reserved for names that never resolve.
  EXPECT_EQ(a.via_host.size(), 12 + 8);
  EXPECT_TRUE(a.via_host.endsWith(".invalid"));
  EXPECT_NE(a.via_host, b.via_host);
  EXPECT_EQ(a.no_answer_timeout, 62);
  EXPECT_EQ(a.register_expires, 300);
  EXPECT_EQ(a.register_, true);
  EXPECT_TRUE(a.session_timers);
  EXPECT_EQ(a.session_timers_refresh_method, sip::SipMethod::UPDATE);
  EXPECT_EQ(a.dtmf_mode, sip::DtmfMode::INFO);
  EXPECT_EQ(a.connection_recovery_min_interval, 2);
  EXPECT_EQ(a.connection_recovery_max_interval, 30);
  EXPECT_EQ(a.ice_gathering_timeout, 800);
  EXPECT_FALSE(a.uri.has_value());
  EXPECT_FALSE(a.transport_type.has_value());
  EXPECT_EQ(sip::toString(sip::DtmfMode::RFC2833), "DtmfMode.RFC2833");
  EXPECT_EQ(sip::toString(sip::TransportType::WS), "TransportType.WS");
}

// One way to spoil a valid Given and the exact message it must cause. The name becomes part of the
// test's name, so it may hold only letters, digits and underscores.
struct Refusal {
  const char* name;
  std::function<void(Given&)> spoil;
  QString message;
};

class SipSettingsRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(SipSettingsRefusal, FailsWithTheConfigurationError) {
  Given g = valid();
  GetParam().spoil(g);
  sip::Settings target;
  // Caught by hand and not with EXPECT_THROW, since the code, name and message of the error are
  // compared as well. An error of another type is not caught here and fails the test.
  try {
    sip::config::load(g, target);
    FAIL() << "loaded";
  } catch (const sip::ConfigurationError& e) {
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(e.name, "CONFIGURATION_ERROR");
    EXPECT_EQ(e.message, GetParam().message);
  }
}

// A missing value and an unusable one have different messages. For the URI the text shows how far
// it got: without a user it was parsed and is printed with its added scheme, while "alice@" gave
// no URI at all and is printed as null.
INSTANTIATE_TEST_SUITE_P(
    Table, SipSettingsRefusal,
    ::testing::Values(Refusal{"sockets_missing", [](Given& g) { g.sockets.reset(); }, "Missing parameter: sockets"},
                      Refusal{"sockets_empty", [](Given& g) { g.sockets = sip::SocketList{}; },
                              "Invalid value [] for parameter \"sockets\""},
                      Refusal{"uri_missing", [](Given& g) { g.uri.reset(); }, "Missing parameter: uri"},
                      Refusal{"uri_without_user", [](Given& g) { g.uri = "sip.example.com"; },
                              "Invalid value \"sip:sip.example.com\" for parameter \"uri\""},
                      Refusal{"uri_unparsable", [](Given& g) { g.uri = "alice@"; },
                              "Invalid value null for parameter \"uri\""},
                      Refusal{"transport_missing", [](Given& g) { g.transport_type.reset(); },
                              "Missing parameter: transport type"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SipSettingsLoad, SocketListHoldingNoSocketIsATypeError) {
  Given g = valid();
  // The list is neither missing nor empty, and its first socket is usable, yet the null entry is
  // refused, with a TypeError and not a ConfigurationError.
  g.sockets->push_back(nullptr);
  sip::Settings target;
  EXPECT_THROW(sip::config::load(g, target), sip::TypeError);
}

TEST(SipSettingsLoad, WhatTheCallManagerPassesBecomesTheSettings) {
  auto s1 = std::make_shared<kqtest::FakeSocket>("wss://one.test/ws");
  auto s2 = std::make_shared<kqtest::FakeSocket>("wss://two.test/ws");
  Given g;
  g.sockets = sip::SocketList{s1, s2};
  g.uri = "alice@sip.example.com:19306";
  g.transport_type = sip::TransportType::WS;
  g.authorization_user = "alice";
  g.display_name = "alice";
  g.password = "secret";
  g.user_agent = "Kestrelio 1.2";
  g.session_timers = false;
  g.session_timers_refresh_method = sip::SipMethod::UPDATE;
  g.register_expires = 300;
  g.register_extra_headers = QStringList{};
  g.register_extra_contact_uri_params = sip::ParamMap{};
  g.dtmf_mode = sip::DtmfMode::INFO;
  g.ice_gathering_timeout = 2000;
  g.connection_recovery_max_interval = 30;
  g.connection_recovery_min_interval = 2;

  sip::Settings t;
  sip::config::load(g, t);
  ASSERT_EQ(t.sockets.size(), 2u);
  // Comparing the pointers shows that the settings share the very sockets passed in, in the same
  // order, and hold no copies.
  EXPECT_EQ(t.sockets[0], s1);
  EXPECT_EQ(t.sockets[1], s2);
  ASSERT_TRUE(t.uri.has_value());
  EXPECT_EQ(t.uri->toString(), "sip:alice@sip.example.com:19306");
  EXPECT_EQ(t.transport_type, sip::TransportType::WS);
  EXPECT_EQ(t.authorization_user, "alice");
  EXPECT_EQ(t.password, "secret");
  EXPECT_EQ(t.user_agent, "Kestrelio 1.2");
  EXPECT_FALSE(t.session_timers);
  EXPECT_EQ(t.ice_gathering_timeout, 2000);
  // Not given above, so the default stays; the three optional fields after it remain empty for the
  // same reason.
  EXPECT_EQ(t.register_, true);
  EXPECT_FALSE(t.registrar_server.has_value());
  EXPECT_FALSE(t.instance_id.has_value());
  EXPECT_FALSE(t.contact_uri.has_value());
}

// The scheme is recognised in any case: "SIP:" is not given a second prefix and comes out in lower
// case.
TEST(SipSettingsLoad, UriSchemeIsAddedOnlyWhenMissing) {
  for (const auto& [given, expected] : std::vector<std::pair<QString, QString>>{
           {"alice@example.com", "sip:alice@example.com"},
           {"sip:alice@example.com", "sip:alice@example.com"},
           {"SIP:alice@example.com", "sip:alice@example.com"}}) {
    Given g = valid();
    g.uri = given;
    sip::Settings t;
    sip::config::load(g, t);
    EXPECT_EQ(t.uri->toString(), expected) << given.toStdString();
  }
}

// One optional value to give and the condition the loaded settings must meet, which for a skipped
// value means that the default or the empty field is still there.
struct OptionalCase {
  const char* name;
  std::function<void(Given&)> give;
  std::function<bool(const sip::Settings&)> holds;
};

class SipSettingsOptional : public ::testing::TestWithParam<OptionalCase> {};

TEST_P(SipSettingsOptional, CopiesWhatPassesAndSkipsTheRest) {
  Given g = valid();
  GetParam().give(g);
  sip::Settings t;
  // Not throwing is half of the rule here: a bad optional value must not stop the load. The test
  // ends at once if it does, as the settings would be incomplete.
  ASSERT_NO_THROW(sip::config::load(g, t));
  EXPECT_TRUE(GetParam().holds(t));
}

// At namespace scope so that the lambdas of the table can use it without a capture.
const QString kUuid = "6ba7b810-9dad-41d1-80b4-00c04fd430c8";

// Many rows give a value that must be skipped and look for what was there before: a timeout of 0
// or -5 leaves 62, and BYE as refresh method leaves UPDATE. Accepted neighbours such as 30 and
// INVITE show that the field can be set at all. A user name with a control character or line break
// is dropped whole, not cleaned, while a quote is accepted.
INSTANTIATE_TEST_SUITE_P(
    Table, SipSettingsOptional,
    ::testing::Values(
        OptionalCase{"registrar_without_user",
                     [](Given& g) { g.registrar_server = "registrar.example.com"; },
                     [](const sip::Settings& t) {
                       // The field is tested for a value first, as reading an empty optional
                       // through the arrow is undefined.
                       return t.registrar_server && t.registrar_server->toString() == "sip:registrar.example.com";
                     }},
        OptionalCase{"registrar_with_user_is_ignored", [](Given& g) { g.registrar_server = "bob@registrar.example.com"; },
                     [](const sip::Settings& t) { return !t.registrar_server; }},
        OptionalCase{"instance_id_prefix_cut", [](Given& g) { g.instance_id = "UUID:" + kUuid; },
                     [](const sip::Settings& t) { return t.instance_id == kUuid; }},
        OptionalCase{"instance_id_not_a_uuid", [](Given& g) { g.instance_id = "not-a-uuid"; },
                     [](const sip::Settings& t) { return !t.instance_id; }},
        OptionalCase{"no_answer_timeout_zero", [](Given& g) { g.no_answer_timeout = 0; },
                     [](const sip::Settings& t) { return t.no_answer_timeout == 62; }},
        OptionalCase{"no_answer_timeout_negative", [](Given& g) { g.no_answer_timeout = -5; },
                     [](const sip::Settings& t) { return t.no_answer_timeout == 62; }},
        OptionalCase{"no_answer_timeout_positive", [](Given& g) { g.no_answer_timeout = 30; },
                     [](const sip::Settings& t) { return t.no_answer_timeout == 30; }},
        OptionalCase{"refresh_method_bye_keeps_update",
                     [](Given& g) { g.session_timers_refresh_method = sip::SipMethod::BYE; },
                     [](const sip::Settings& t) { return t.session_timers_refresh_method == sip::SipMethod::UPDATE; }},
        OptionalCase{"refresh_method_invite",
                     [](Given& g) { g.session_timers_refresh_method = sip::SipMethod::INVITE; },
                     [](const sip::Settings& t) { return t.session_timers_refresh_method == sip::SipMethod::INVITE; }},
        OptionalCase{"authorization_user_control_char_skipped",
                     [](Given& g) { g.authorization_user = QString("\x01") + "bob"; },
                     [](const sip::Settings& t) { return !t.authorization_user; }},
        OptionalCase{"authorization_user_line_break_skipped",
                     [](Given& g) { g.authorization_user = "bob\r\nX-Evil: 1"; },
                     [](const sip::Settings& t) { return !t.authorization_user; }},
        OptionalCase{"authorization_user_with_quote_accepted", [](Given& g) { g.authorization_user = "a\"b"; },
                     [](const sip::Settings& t) { return t.authorization_user == "a\"b"; }},
        OptionalCase{"register_false", [](Given& g) { g.register_ = false; },
                     [](const sip::Settings& t) { return t.register_ == false; }},
        OptionalCase{"contact_uri_never_copied", [](Given& g) { g.contact_uri = "sip:x@y"; },
                     [](const sip::Settings& t) { return !t.contact_uri; }}),
    [](const auto& info) { return std::string(info.param.name); });

// Gathers the names in the order in which the checks are stored. Adding, removing or moving a
// check fails this test, so the lists here have to change with it.
TEST(SipSettingsChecks, RunInTheirOrder) {
  const auto& c = sip::config::Checks::instance();
  QStringList mandatory;
  for (const auto& [name, check] : c.mandatory) mandatory << name;
  EXPECT_EQ(mandatory, (QStringList{"sockets", "uri", "transport_type"}));
  QStringList optional;
  for (const auto& [name, check] : c.optional) optional << name;
  // These are the names of the checks, not of the fields: "register" belongs to the field
  // register_. A listed name does not promise a copy either, as contact_uri is present here though
  // its value never reaches the settings.
  EXPECT_EQ(optional,
            (QStringList{"authorization_user", "user_agent", "connection_recovery_max_interval",
                         "connection_recovery_min_interval", "contact_uri", "display_name", "instance_id",
                         "no_answer_timeout", "session_timers", "session_timers_refresh_method", "password", "realm",
                         "ha1", "register", "register_expires", "registrar_server", "register_extra_headers",
                         "register_extra_contact_uri_params", "use_preloaded_route", "dtmf_mode",
                         "ice_gathering_timeout"}));
}

}  // namespace
