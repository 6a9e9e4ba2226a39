// SIP values and utilities: wire text of URIs, name-addr values and the user
// agent's contact; escaping, header names, targets, identifiers, tables, errors.

#include "sip/constants.h"
#include "sip/exceptions.h"
#include "sip/logger.h"
#include "sip/name_addr_header.h"
#include "sip/stack_trace_nj.h"
#include "sip/uri.h"
#include "sip/utils.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <set>

using sip::NameAddrHeader;
using sip::URI;
namespace utils = sip::utils;

namespace {
// Checks the values that SIP messages are built from, and the small tools around them, mainly by
// comparing results with exact text. The value tests build or parse a URI, name-addr or contact,
// change it and print it between changes, so a later line can depend on the state left by earlier
// ones. The tool tests set inputs beside their expected results, and random identifiers are
// checked for shape and range. The log test connects a sink and takes it off again.
QString S(const char* s) { return QString::fromUtf8(s); }
}  // namespace

TEST(UriValue, WireText) {
  URI u(S("sip"), S("alice"), S("PBX.Example.COM"), 5060);
  EXPECT_EQ(u.toString(), S("sip:alice@pbx.example.com:5060"));
  EXPECT_EQ(URI(std::nullopt, S("a"), S("h")).toString(), S("sip:a@h"));
  EXPECT_EQ(URI(S("sip"), S("alice smith"), S("h")).toString(), S("sip:alice%20smith@h"));
  EXPECT_EQ(URI(S("sip"), S("a:+?/b"), S("h")).toString(), S("sip:a:+?/b@h"));
  EXPECT_EQ(URI(S("sip"), std::nullopt, S("h")).toString(), S("sip:h"));

  URI p(S("sip"), S("a"), S("h"));
  p.setParam(S("transport"), S("ws"));
  p.setParam(S("lr"));
  EXPECT_EQ(p.toString(), S("sip:a@h;transport=ws;lr"));
  // Parameter names ignore case, so this replaces the value set as transport and keeps its place
  // before lr. The next call has no name and changes nothing.
  p.setParam(S("Transport"), S("tcp"));
  EXPECT_EQ(p.toString(), S("sip:a@h;transport=tcp;lr"));
  p.setParam(std::nullopt, S("x"));
  EXPECT_EQ(p.toString(), S("sip:a@h;transport=tcp;lr"));

  URI h(S("sip"), S("a"), S("h"));
  // Header names are printed in their capitalised form, so replaces becomes Replaces. A list, as
  // in the next call, prints one pair for each entry.
  h.setHeader(S("replaces"), S("abc"));
  EXPECT_EQ(h.toString(), S("sip:a@h?Replaces=abc"));
  h.setHeader(S("subject"), QStringList{S("x"), S("y")});
  EXPECT_EQ(h.toString(), S("sip:a@h?Replaces=abc&Subject=x&Subject=y"));
  EXPECT_TRUE(h.hasHeader(S("REPLACES")));

  URI aor(S("sip"), S("a"), S("h"), 5070);
  aor.setParam(S("transport"), S("ws"));
  // The address of record leaves out the port and the parameters.
  EXPECT_EQ(aor.toAor(), S("sip:a@h"));
}

// Received escapes are undone exactly once and printing escapes again: a
// value read back is the value that was sent, and nothing is decoded twice.
TEST(UriValue, EscapesUndoneOnceAndPasswordsKept) {
  struct Case {
    const char* text;
    const char* user;      // as held
    const char* param;     // value of "x" as held, or nullptr
    const char* printed;   // toString()
  };
  // In the first row %2541 is undone to %41 and no further; a second pass would make it A and name
  // another user. Printing turns the percent sign back into %25. The second row prints aA, since a
  // letter needs no escape. A password is held as received, so its %41 stays untouched in both
  // directions.
  const Case cases[] = {
      {"sip:a%2541@h", "a%41", nullptr, "sip:a%2541@h"},
      {"sip:a%41@h", "aA", nullptr, "sip:aA@h"},
      {"sip:a@h;x=%25%34%31", "a", "%41", "sip:a@h;x=%2541"},
      {"sip:a@h;x=a%20b", "a", "a b", "sip:a@h;x=a%20b"},
      {"sip:a@h;x=[1]:2", "a", "[1]:2", "sip:a@h;x=[1]:2"},
      {"sip:a:se%41cret@h", "a", nullptr, "sip:a:se%41cret@h"},
  };
  for (const Case& c : cases) {
    const auto u = sip::URI::parse(S(c.text));
    ASSERT_TRUE(u) << c.text;
    EXPECT_EQ(u->user, S(c.user)) << c.text;
    if (c.param) {
      EXPECT_EQ(u->getParam(S("x")), S(c.param)) << c.text;
    }
    EXPECT_EQ(u->toString(), S(c.printed)) << c.text;
    // Parsing the printed text gives an equal URI even where that text differs from the received
    // one, as aA does from a%41.
    EXPECT_EQ(sip::URI::parse(u->toString()), u) << c.text;
  }
  const auto headers = sip::URI::parse(S("sip:a@h?subject=%25%34%31&x=a%20b"));
  ASSERT_TRUE(headers);
  EXPECT_EQ(headers->getHeader(S("subject")), QStringList{S("%41")});
  EXPECT_EQ(headers->toString(), S("sip:a@h?Subject=%2541&X=a%20b"));
  EXPECT_EQ(sip::URI::parse(S("sip:a:pw@h"))->password, S("pw"));
}

TEST(UriValue, MissingHostAndClones) {
  try {
    URI(S("sip"), S("a"), std::nullopt);
    // Reached only when the constructor fails to throw. The try block is there because the message
    // is compared too, which EXPECT_THROW cannot do.
    ADD_FAILURE();
  } catch (const sip::TypeError& e) {
    EXPECT_EQ(e.message, S("missing or invalid \"host\" parameter"));
  }
  URI a(S("sip"), S("a"), S("h"));
  a.setParam(S("x"), S("1"));
  // The clone has its own parameters and headers, so the changes to b leave x at 1 in a.
  URI b = a.clone();
  b.setParam(S("x"), S("2"));
  b.setHeader(S("X"), S("v"));
  EXPECT_EQ(a.getParam(S("x")), S("1"));
  EXPECT_FALSE(a.hasHeader(S("X")));
}

TEST(UriValue, CallerTextThatWouldBreakAHeaderLineIsRefused) {
  URI u(S("sip"), S("a"), S("h"));
  // A line break printed into a header would end it, and the first text would then add a Via line
  // to the message. The NUL is put in as a QChar because S() reads a C string, which ends there.
  for (const QString& bad : {S("a\r\nVia: x"), S("a\n"), S("a\r"), S("a\r\n"), S("a\rb"), QString(QChar(0)) + S("x")}) {
    EXPECT_THROW(u.setParam(bad, S("v")), sip::TypeError);
    EXPECT_THROW(u.setParam(S("n"), bad), sip::TypeError);
    EXPECT_THROW(u.setHeader(bad, S("v")), sip::TypeError);
    EXPECT_THROW(u.setHeader(S("X"), bad), sip::TypeError);
    NameAddrHeader n(u);
    EXPECT_THROW(n.setParam(S("tag"), bad), sip::TypeError);
    EXPECT_THROW(n.setDisplayName(bad), sip::TypeError);
  }
  // A refused call leaves nothing behind, neither a name nor half a parameter.
  EXPECT_EQ(u.toString(), S("sip:a@h"));
  // CRLF followed by a space is a folded line and not a new header, and the constructor takes it.
  EXPECT_NO_THROW(NameAddrHeader(u, S("Alice\r\n Smith")));
}

TEST(NameAddrValue, WireText) {
  URI u(S("sip"), S("alice"), S("pbx"));
  // Each backslash and quote in the name gets a backslash in front, so the closing quote is still
  // recognised. An empty name, as in the next line, prints no quotes.
  EXPECT_EQ(NameAddrHeader(u, S("a\\b \"c\" d")).toString(), S("\"a\\\\b \\\"c\\\" d\" <sip:alice@pbx>"));
  EXPECT_EQ(NameAddrHeader(u, S("")).toString(), S("<sip:alice@pbx>"));
  EXPECT_EQ(NameAddrHeader(u, S("Alice")).toString(), S("\"Alice\" <sip:alice@pbx>"));
  NameAddrHeader t(u);
  t.setParam(S("Tag"), S("a1b2"));
  EXPECT_EQ(t.toString(), S("<sip:alice@pbx>;tag=a1b2"));
  // The copy includes the URI: adding lr through uri() must not show up in t.
  NameAddrHeader c = t.clone();
  c.setParam(S("tag"), S("zz"));
  c.uri().setParam(S("lr"));
  EXPECT_EQ(t.toString(), S("<sip:alice@pbx>;tag=a1b2"));
  try {
    const NameAddrHeader none{std::nullopt};
    (void)none;
    ADD_FAILURE();
  } catch (const sip::TypeError& e) {
    EXPECT_EQ(e.message, S("missing or invalid \"uri\" = null parameter"));
  }
}

TEST(ContactValue, WireText) {
  // One contact is changed step by step, and the order shows which setting wins. The public GRUU
  // replaces the whole URI, ob included. Once anonymous is set, that GRUU is still stored but must
  // not be printed; a placeholder address stands in until a temporary GRUU is given.
  sip::Contact c;
  c.uri = URI(S("sip"), S("u1"), S("df7jal23ls0d.invalid"));
  c.uri->setParam(S("transport"), S("ws"));
  EXPECT_EQ(c.toString(), S("<sip:u1@df7jal23ls0d.invalid;transport=ws>"));
  c.outbound = true;
  EXPECT_EQ(c.toString(), S("<sip:u1@df7jal23ls0d.invalid;transport=ws;ob>"));
  c.pub_gruu = S("sip:gruu@pbx;gr=1");
  EXPECT_EQ(c.toString(), S("<sip:gruu@pbx;gr=1>"));
  c.anonymous = true;
  EXPECT_EQ(c.toString(), S("<sip:anonymous@anonymous.invalid;transport=ws;ob>"));
  c.temp_gruu = S("sip:tmp@pbx");
  EXPECT_EQ(c.toString(), S("<sip:tmp@pbx>"));
}

TEST(SipUtils, EscapingAndHeaderNames) {
  EXPECT_EQ(utils::escapeUser(S("alice smith")), S("alice%20smith"));
  EXPECT_EQ(utils::escapeUser(S("+123")), S("+123"));
  EXPECT_EQ(utils::escapeUser(S("a:b/c?d")), S("a:b/c?d"));
  // A user part holds its text decoded: a "%" in it is a percent sign.
  EXPECT_EQ(utils::escapeUser(S("a%20b")), S("a%2520b"));
  EXPECT_EQ(utils::escapeUser(S("50%")), S("50%25"));
  EXPECT_EQ(utils::decodeURIComponent(S("%C3%A9")), S("\xc3\xa9"));
  // E9 followed by x is no valid UTF-8, so the whole text comes back unchanged.
  EXPECT_EQ(utils::decodeURIComponent(S("%E9x")), S("%E9x"));
  EXPECT_EQ(utils::decodeURIComponent(S("a+b")), S("a+b"));
  struct Case {
    const char* in;
    const char* out;
  };
  // Some names have fixed spellings that match only as a whole: call-id gives Call-ID, but
  // x-call-id gives X-Call-Id. An underscore becomes a hyphen, and accented letters change case
  // like the others.
  for (const Case& c : {Case{"www-authenticate", "WWW-Authenticate"}, Case{"cseq", "CSeq"},
                        Case{"max_forwards", "Max-Forwards"}, Case{"CALL-ID", "Call-ID"}, Case{"call_id", "Call-ID"},
                        Case{"content-length", "Content-Length"}, Case{"x-call-id", "X-Call-Id"}, Case{"a--b", "A--B"},
                        Case{"Call-ID", "Call-ID"}, Case{"Via", "Via"}, Case{"vIA", "Via"}, Case{"_x_", "-X-"},
                        Case{"-", "-"}, Case{"", ""}, Case{"1a-2b", "1a-2b"}, Case{"x-\xc3\xa9t\xc3\xa9", "X-\xc3\x89t\xc3\xa9"},
                        Case{"\xc3\x89T\xc3\x89", "\xc3\x89t\xc3\xa9"}})
    EXPECT_EQ(utils::headerize(S(c.in)), S(c.out)) << c.in;
  EXPECT_EQ(utils::quote(S("a\"b\\c")), S("\"a\\\"b\\\\c\""));
}

TEST(SipUtils, NormalizeTarget) {
  // The dot in a number is dropped, and so is the hyphen in the tel target below. Brackets and a
  // space stay, with the space printed as %20.
  EXPECT_EQ(utils::normalizeTarget(S("12.3"), S("pbx"))->toString(), S("sip:123@pbx"));
  EXPECT_EQ(utils::normalizeTarget(S("(1) 2"), S("pbx"))->toString(), S("sip:(1)%202@pbx"));
  EXPECT_EQ(utils::normalizeTarget(S("tel:+1-23"), S("pbx"))->user, S("+123"));
  // The last @ separates the host, so the user is alice@h1 and its own @ is printed as %40. With
  // neither an @ nor a default domain, as for bob below, there is no target.
  const auto two = utils::normalizeTarget(S("alice@h1@h2"), std::nullopt);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->host(), S("h2"));
  EXPECT_EQ(two->toString(), S("sip:alice%40h1@h2"));
  EXPECT_FALSE(utils::normalizeTarget(S("bob"), std::nullopt));
  EXPECT_EQ(utils::normalizeTarget(S("SIP:bob@pbx"), std::nullopt)->toString(), S("sip:bob@pbx"));
}

TEST(SipUtils, IdentifiersComeFromTheSystemGenerator) {
  static const QRegularExpression token(S("^[a-z0-9]{10}$"));
  // The 4 and the choice of 8, 9, a or b are the version and variant digits of a random UUID.
  static const QRegularExpression uuid(S("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
  std::set<QString> tags;
  for (int i = 0; i < 50; ++i) {
    const QString t = utils::newTag();
    EXPECT_TRUE(token.match(t).hasMatch()) << t.toStdString();
    tags.insert(t);
    EXPECT_TRUE(uuid.match(utils::newUUID()).hasMatch());
    const qint64 r = sip::math::random();
    EXPECT_GE(r, 0);
    EXPECT_LE(r, 2147483646);
    const double d = sip::math::randomDouble();
    EXPECT_GE(d, 0.0);
    EXPECT_LT(d, 1.0);
  }
  // Ten places with 36 possible characters make a repeat among 50 tags next to impossible.
  EXPECT_EQ(tags.size(), 50u);
  EXPECT_EQ(utils::createRandomToken(0), QString());
}

// The back end never looks up a call whose SIP call id holds "twc": a call id of ours
// drawn with it, on its own or across the join with the UA's prefix, is drawn again.
TEST(SipUtils, ACallIdTokenNeverHoldsTwcOnItsOwnOrAfterThePrefix) {
  struct Case {
    const char* name;
    const char* prefix;
    std::vector<const char*> draws;
    const char* chosen;
  };
  // In the fourth row ab1tw and c2m4 join to ab1twc2m4 and are refused, while wc2m4 gives
  // ab1twwc2m4 and is kept. In the last row ab1ct and wc2m4 join to ab1ctwc2m4, the second draw
  // holds twc by itself, and the third is taken.
  const Case cases[] = {
      {"clean at once", "ab1cd", {"k2m4p6r8t0v1x3z"}, "k2m4p6r8t0v1x3z"},
      {"inside the token", "ab1cd", {"k2mtwcr8t0v1x3z", "k2m4p6r8t0v1x3z"}, "k2m4p6r8t0v1x3z"},
      {"at its end", "ab1cd", {"k2m4p6r8t0v1twc", "twzz6r8t0v1x3zq"}, "twzz6r8t0v1x3zq"},
      {"across the join", "ab1tw", {"c2m4p6r8t0v1x3z", "wc2m4p6r8t0v1x3"}, "wc2m4p6r8t0v1x3"},
      {"across the join, two letters", "ab1ct", {"wc2m4p6r8t0v1x3", "twc4p6r8t0v1x3z", "a2m4p6r8t0v1x3z"},
       "a2m4p6r8t0v1x3z"},
  };
  for (const Case& c : cases) {
    size_t next = 0;
    int asked = 0;
    const QString token = utils::newTokenWithoutTwc(15, QString::fromLatin1(c.prefix), [&](int length) {
      EXPECT_EQ(length, 15) << c.name;
      ++asked;
      // at() throws when more draws are asked for than the row has, and the count below fails when
      // fewer are, so each row fixes the number of tries.
      return QString::fromLatin1(c.draws.at(next++));
    });
    EXPECT_EQ(token, QString::fromLatin1(c.chosen)) << c.name;
    EXPECT_EQ(asked, int(c.draws.size())) << c.name;
  }
  // The program's own draws, with the UA's own prefix.
  const QString prefix = utils::newTokenWithoutTwc(5);
  EXPECT_EQ(prefix.size(), 5);
  for (int i = 0; i < 2000; ++i) EXPECT_FALSE((prefix + utils::newTokenWithoutTwc(15, prefix)).contains(QStringLiteral("twc")));
}

TEST(SipUtils, InstanceIdMustBeAWholeUuid) {
  // The third group starts with 6, so the id need not be a version 4 UUID. A leading UUID: is cut
  // off, but urn:uuid: in front, text behind or a missing character gives no id.
  const QString id = S("0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d");
  EXPECT_EQ(utils::instanceIdFrom(id), id);
  EXPECT_EQ(utils::instanceIdFrom(S("UUID:") + id), id);
  EXPECT_FALSE(utils::instanceIdFrom(id + S(">;evil=1")));
  EXPECT_FALSE(utils::instanceIdFrom(S("urn:uuid:") + id));
  EXPECT_FALSE(utils::instanceIdFrom(id.left(35)));
}

TEST(SipUtils, SmallHelpers) {
  EXPECT_EQ(utils::calculateMD5(S("")), S("d41d8cd98f00b204e9800998ecf8427e"));
  EXPECT_EQ(utils::str_utf8_length(S("abc")), 3);
  // The count is in octets: three for caf and two for é.
  EXPECT_EQ(utils::str_utf8_length(S("caf\xc3\xa9")), 5);
  EXPECT_TRUE(utils::test100(S("100")));
  EXPECT_FALSE(utils::test100(S("101")));
  EXPECT_TRUE(utils::test1XX(S("180")));
  EXPECT_FALSE(utils::test1XX(S("18")));
  EXPECT_TRUE(utils::test2XX(S("200")));
  EXPECT_FALSE(utils::test2XX(S("2000")));
  EXPECT_TRUE(utils::isDecimal(S("1.5")));
  EXPECT_TRUE(utils::isDecimal(S("-7")));
  EXPECT_FALSE(utils::isDecimal(S("x1")));
  EXPECT_FALSE(utils::isDecimal(std::optional<QString>()));
  EXPECT_FALSE(utils::isDecimal(std::nan("")));
  EXPECT_EQ(utils::sipErrorCause(486), S("Busy"));
  EXPECT_EQ(utils::sipErrorCause(408), S("Unavailable"));
  EXPECT_EQ(utils::sipErrorCause(500), S("SIP Failure Code"));
}

TEST(SipUtils, MapMerge) {
  Json base = Json::parse(R"({"a":{"x":1,"y":2},"b":3})");
  // Objects are merged key by key, so y becomes 5 while x stays. Null in place of an object is
  // refused.
  sip::MapHelper::merge(base, Json::parse(R"({"a":{"y":5},"c":4})"));
  EXPECT_EQ(base.dump(), R"({"a":{"x":1,"y":5},"b":3,"c":4})");
  EXPECT_THROW(sip::MapHelper::merge(base, Json::parse(R"({"a":null})")), sip::TypeError);
}

TEST(SipTables, ReasonPhrasesAndCauses) {
  EXPECT_EQ(sip::reasonPhrases().size(), 72u);
  EXPECT_EQ(sip::reasonPhrase(481), S("Call/Transaction Does Not Exist"));
  EXPECT_EQ(sip::reasonPhrases().front().first, 100);
  EXPECT_EQ(sip::reasonPhrases().back().first, 606);
  EXPECT_FALSE(sip::reasonPhrase(299));
  EXPECT_EQ(sip::sipErrorCauses().size(), 8u);
  std::set<int> codes;
  std::size_t total = 0;
  for (const auto& [cause, list] : sip::sipErrorCauses()) {
    total += list.size();
    codes.insert(list.begin(), list.end());
  }
  // Equal sizes mean that no code is listed twice, so a code cannot have two causes.
  EXPECT_EQ(codes.size(), total);
}

TEST(SipTables, Methods) {
  EXPECT_EQ(sip::SipMethodHelper::values().size(), 13u);
  // This look-up ignores case, unlike the message parser, which leaves a lower-case method without
  // an enum value.
  EXPECT_EQ(sip::SipMethodHelper::fromString(S("register")), sip::SipMethod::REGISTER);
  EXPECT_FALSE(sip::SipMethodHelper::fromString(std::nullopt));
  EXPECT_FALSE(sip::SipMethodHelper::fromString(S("PUBLISH")));
  EXPECT_EQ(sip::SipMethodHelper::toString(sip::SipMethod::INVITE), S("SipMethod.INVITE"));
  EXPECT_EQ(sip::SipMethodHelper::getName(sip::SipMethod::INVITE), S("INVITE"));
  sip::ErrorCause e{500, S("error"), S("Socket connection dropped")};
  EXPECT_EQ(e.toString(), S("Code: [500], Cause: error, Reason: Socket connection dropped"));
}

TEST(SipErrors, CodesNamesAndMessages) {
  const sip::ConfigurationError missing(S("transport type"));
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.name, S("CONFIGURATION_ERROR"));
  EXPECT_EQ(missing.message, S("Missing parameter: transport type"));
  // With a second argument the error reports an invalid value; with the name alone it reports a
  // missing parameter.
  const sip::ConfigurationError invalid(S("uri"), Json("x y"));
  EXPECT_EQ(invalid.message, S("Invalid value \"x y\" for parameter \"uri\""));
  const sip::InvalidStateError state(8);
  EXPECT_EQ(state.code, 2);
  EXPECT_EQ(state.message, S("Invalid status: 8"));
  EXPECT_EQ(sip::NotSupportedError(S("n")).code, 3);
  EXPECT_EQ(sip::NotReadyError(S("n")).name, S("NOT_READY_ERROR"));
}

namespace {
// The sink is a plain function without a context argument, so its count has to live outside it.
int gSeen = 0;
void countingSink(sip::LogLevel, const QString&) { ++gSeen; }
}  // namespace

TEST(StackLog, DiscardsUntilASinkIsConnected) {
  gSeen = 0;
  sip::logger().d(S("nobody hears this"));
  sip::setLogSink(&countingSink);
  sip::logger().e(S("heard"));
  // Left connected, the sink would go on counting what later code logs.
  sip::setLogSink(nullptr);
  sip::logger().w(S("not heard"));
  EXPECT_EQ(gSeen, 1);
}

TEST(StackLog, StackTraceFrames) {
  QStringList lines;
  for (int i = 0; i < 12; ++i)
    lines << S("#%1      fn (package:kestrelio/sip/file%2.dart:%3:7)").arg(i).arg(i).arg(i + 10);
  const sip::StackTraceNJ trace(lines.join(QLatin1Char('\n')));
  EXPECT_EQ(trace.frames().size(), 12u);
  // Twelve frames are read but ten are printed. Each is cut to file name and line, so the first
  // loses its folder and the column 7.
  EXPECT_EQ(trace.formatStackTrace()->split(QLatin1Char('\n')).size(), 10);
  EXPECT_EQ(trace.formatStackTrace()->split(QLatin1Char('\n')).first(), S("file0.dart:10"));
  EXPECT_FALSE(sip::StackTraceNJ(S("no frames here")).formatStackTrace());
}
