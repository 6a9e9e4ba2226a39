/*
 * Drives DeepLinkHandler through ports that record what it asks, dials, shows and opens, with time
 * moved by hand. A dial link first asks for confirmation; the fixture keeps the answer callback in
 * pending, the test calls it, and the handler then waits for registration before the call and desk
 * phone ports receive the link. Registration and the SMS right are read from fixture members when
 * the handler asks for them, so tests change them between steps.
 */
#include "bloc/deeplink_handler.h"

#include <gtest/gtest.h>

#include "core/time/virtual_clock.h"
#include "loggers/log_output.h"

namespace {

using namespace std::chrono_literals;
using namespace bloc;

// The ports capture the fixture, so a handler built from them must not be used after the fixture
// is gone; the tests keep their handlers as locals.
class DeepLinkHandlerTest : public ::testing::Test {
 protected:
  DeepLinkHandlerTest() {
    ports.confirmDial = [this](const DialConfirmation& what, std::function<void(bool)> done) {
      asked << what.number;
      names << what.contactName;
      // The answer is stored instead of given at once, so the test decides when the user responds.
      // A later request replaces one that is still unanswered.
      pending = std::move(done);
    };
    ports.registered = [this] { return registered; };
    ports.rootMounted = [] { return true; };
    // A link without a number is recorded as an empty string, so a wrongly forwarded one still
    // makes the list non-empty.
    ports.callBlocC2C = [this](const AppRouteDeepLinkDialEvent& e) { callBloc << e.number.value_or(QString()); };
    ports.deskPhoneC2C = [this](const AppRouteDeepLinkDialEvent& e) { deskPhone << e.number.value_or(QString()); };
    ports.smsRight = [this] { return smsRight; };
    ports.showToast = [this](const QString& m, const QString& b) { toasts << m + u'|' + b; };
    ports.routeToSms = [this](const AppRouteDeepLinkSmsEvent&) { ++smsRoutes; };
    ports.navigateToCallDetails = [this](const Json& extra) { details.push_back(extra); };
  }
  AppRouteDeepLinkDialEvent dialLink(const QString& n) {
    AppRouteDeepLinkDialEvent e;
    e.number = n;
    return e;
  }

  core::time::VirtualClock clock;
  core::time::ScopedClock scoped{clock};
  DeepLinkPorts ports;
  QStringList asked, names, callBloc, deskPhone, toasts;
  std::function<void(bool)> pending;
  bool registered = false;
  // Three cases matter: unset, granted and refused. The SMS test goes through them in that order.
  std::optional<bool> smsRight;
  int smsRoutes = 0;
  std::vector<Json> details;
};

TEST_F(DeepLinkHandlerTest, DialNeedsCallThenReachesBothHoldersOnceRegistered) {
  DeepLinkHandler h(ports);
  h.handle(dialLink(QStringLiteral("+44 20 7946 0000")));
  EXPECT_EQ(asked, QStringList{"+44 20 7946 0000"});
  EXPECT_TRUE(callBloc.isEmpty() && deskPhone.isEmpty()) << "nothing before the user answers";
  pending(true);
  clock.advance(1s);
  EXPECT_TRUE(deskPhone.isEmpty());
  // This only sets a flag; nothing notifies the handler. It has to look again by itself, and it
  // must have noticed within the next 500 ms.
  registered = true;
  clock.advance(500ms);
  EXPECT_EQ(callBloc, QStringList{"+44 20 7946 0000"});
  EXPECT_EQ(deskPhone, QStringList{"+44 20 7946 0000"});
}

// The number a link dials is the user's business: the log names its last four digits.
TEST_F(DeepLinkHandlerTest, TheLogNamesOnlyTheLastDigitsOfADialledNumber) {
  QStringList log;
  loggers::ScopedConsoleSink sink{[&](const QString& l) { log << l; }};
  DeepLinkHandler h(ports);
  h.handle(dialLink(QStringLiteral("+44 20 7946 0123")));
  const QString all = log.join(u'\n');
  EXPECT_TRUE(all.contains(QStringLiteral("Handling dial deep link: …0123"))) << all.toStdString();
  // The number ends in 0123, so these pieces cover the part before it, which must not appear in
  // any captured line.
  for (const char* part : {"7946", "+44", "20 7946"}) EXPECT_FALSE(all.contains(QLatin1String(part))) << part;
}

TEST_F(DeepLinkHandlerTest, DialWithoutRegistrationReachesOnlyTheDeskPhoneAfterFifteenSeconds) {
  DeepLinkHandler h(ports);
  h.handle(dialLink(QStringLiteral("100")));
  pending(true);
  // Half a second short of the limit nothing has been sent; the next step reaches 14.5 + 0.5 = 15
  // s, where the wait ends.
  clock.advance(14500ms);
  EXPECT_TRUE(deskPhone.isEmpty());
  clock.advance(500ms);
  EXPECT_TRUE(callBloc.isEmpty());
  EXPECT_EQ(deskPhone, QStringList{"100"});
}

TEST_F(DeepLinkHandlerTest, CancelOrABadNumberSendsNothing) {
  {
    DeepLinkHandler h(ports);
    // Registration is already there, so only the refusal can be what holds the dial back.
    registered = true;
    h.handle(dialLink(QStringLiteral("100")));
    pending(false);
    // This goes past the fifteen-second wait, so a send that was merely delayed would show up too.
    clock.advance(20s);
  }
  DeepLinkHandler h(ports);
  for (const char* bad : {"", "abc", "100; rm", "++1", "#"}) h.handle(dialLink(QString::fromUtf8(bad)));
  AppRouteDeepLinkDialEvent none;
  h.handle(none);
  // The single entry is the 100 from the refused link above. The bad numbers and the link without
  // one were turned away before any confirmation was asked.
  EXPECT_EQ(asked, QStringList{"100"});
  EXPECT_TRUE(callBloc.isEmpty() && deskPhone.isEmpty());
  EXPECT_TRUE(isDialString(QStringLiteral("*72#")) && isDialString(QStringLiteral("(020) 7946-0000")));
}

// The confirmation shows the name the link gives, as one line of reasonable length; the
// link itself goes on unchanged (the call machine decides what of it to believe).
TEST_F(DeepLinkHandlerTest, TheConfirmationNamesTheNumberAndTheLinksContactName) {
  struct Case {
    std::optional<QString> full, first, last;
    QString shown;
  };
  // The 200 characters are cut to 79 plus an ellipsis, which makes 80 in all.
  const QString longName = QString(200, u'x');
  // A full name wins over the parts: the first case would otherwise show A L. A blank full name
  // counts as missing and falls back to the parts, and a run of spaces or a line break becomes one
  // space.
  const std::vector<Case> cases = {
      {QStringLiteral("Ada  Lovelace"), QStringLiteral("A"), QStringLiteral("L"), QStringLiteral("Ada Lovelace")},
      {std::nullopt, QStringLiteral("Ada"), QStringLiteral("Lovelace"), QStringLiteral("Ada Lovelace")},
      {QStringLiteral(" "), std::nullopt, QStringLiteral("Lovelace"), QStringLiteral("Lovelace")},
      {std::nullopt, std::nullopt, std::nullopt, QString()},
      {QStringLiteral("Eve\nCall me"), std::nullopt, std::nullopt, QStringLiteral("Eve Call me")},
      {longName, std::nullopt, std::nullopt, QString(79, u'x') + QChar(0x2026)},
  };
  DeepLinkHandler h(ports);
  registered = true;
  for (const Case& c : cases) {
    AppRouteDeepLinkDialEvent e = dialLink(QStringLiteral("2125550120"));
    e.contactFullName = c.full;
    e.contactFirstName = c.first;
    e.contactLastName = c.last;
    // The lists are emptied so that each round is compared with its own link alone.
    names.clear();
    callBloc.clear();
    h.handle(e);
    EXPECT_EQ(names, QStringList{c.shown});
    pending(true);
    clock.advance(10ms);
    EXPECT_EQ(callBloc, QStringList{"2125550120"});
  }
}

TEST_F(DeepLinkHandlerTest, ConfirmedAfterTheHandlerIsGoneDialsNothing) {
  auto h = std::make_unique<DeepLinkHandler>(ports);
  registered = true;
  h->handle(dialLink(QStringLiteral("100")));
  // The fixture still holds the confirmation callback after the handler is destroyed. Calling it
  // must be harmless and must not reach the ports.
  h.reset();
  pending(true);
  clock.advance(1s);
  EXPECT_TRUE(callBloc.isEmpty() && deskPhone.isEmpty());
}

TEST_F(DeepLinkHandlerTest, SmsRightCallDetailsAndTheQuietOnes) {
  DeepLinkHandler h(ports);
  h.handle(AppRouteDeepLinkSmsEvent{});
  smsRight = true;
  h.handle(AppRouteDeepLinkSmsEvent{});
  smsRight = false;
  h.handle(AppRouteDeepLinkSmsEvent{});
  h.handle(AppRouteDeepLinkConversationEvent{});
  // Three links give two routes and two toasts, so the outcomes overlap: a toast does not by
  // itself mean that the link was not routed.
  EXPECT_EQ(smsRoutes, 2);
  EXPECT_EQ(toasts, QStringList(2, QStringLiteral("You do not have permission to send messages.|OK")));

  AppRouteDeepLinkCallDetailsEvent cd;
  cd.id = QStringLiteral("X");
  cd.loadSummary = true;
  cd.autoplay = true;
  h.handle(cd);
  ASSERT_EQ(details.size(), 1u);
  // The autoplay value set on the event is not passed on, while isDeepLink is added by the
  // handler.
  EXPECT_EQ(details[0], (Json{{"id", "X"}, {"loadTranscription", false}, {"loadSummary", true}, {"isDeepLink", true}}));
  h.handle(AppRouteDeepLinkVoicemailEvent{});
  h.handle(AppRouteDeepLinkMissedCallsEvent{});
  EXPECT_TRUE(asked.isEmpty());
}

}  // namespace
