// The engine and front door: rule names, failure value, empty matches,
// furthest-failure messages, memo isolation and the constant tables.

#include "grammar_test_support.h"

#include "sip/exceptions.h"
#include "sip/grammar/grammar.h"
#include "sip/grammar/grammar_tables.h"

#include <gtest/gtest.h>

#include <set>

using sip::grammar::Grammar;
using sip::grammar::GrammarParser;
using sip::grammar::Value;
using kqtest::runRule;

// These counts pin the size of the tables, so adding or dropping a rule means updating them here.
TEST(GrammarTables, CountsMatchTheGrammar) {
  EXPECT_EQ(sip::grammar::kStartRuleNames.size(), 225u);
  EXPECT_EQ(sip::grammar::kTokenLabels.size(), 29u);
  EXPECT_EQ(sip::grammar::kMemoRules.size(), 72u);
  // Ten rules lie beyond the start rules and have no entry in the table of start rule names.
  EXPECT_EQ(sip::grammar::R_COUNT - sip::grammar::kStartRuleCount, 10);
  // A set drops duplicates, so 225 entries left from 225 names means that no name occurs twice.
  std::set<std::string_view> unique(sip::grammar::kStartRuleNames.begin(), sip::grammar::kStartRuleNames.end());
  EXPECT_EQ(unique.size(), 225u);
}

// Labels are kept in the escaped form that error messages print. The first one is six characters:
// quote, backslash, r, backslash, n, quote. Real CR and LF characters would make it four.
TEST(GrammarTables, TokenLabelsKeepTheirBackslashes) {
  EXPECT_EQ(std::string_view(sip::grammar::kTokenLabels[0]), "'\\r\\n'");
  EXPECT_EQ(std::string_view(sip::grammar::kTokenLabels[0]).size(), 6u);
  EXPECT_EQ(std::string_view(sip::grammar::kTokenLabels[6]).size(), 4u);
  EXPECT_EQ(std::string_view(sip::grammar::kTokenLabels[12]).size(), 3u);
}

// Crosses each start rule with seven inputs, among them empty text, blanks and bytes that are not
// valid UTF-8. Whether a rule matches is not checked; the point is that a failed match is reported
// as a value and not as an exception.
TEST(GrammarFrontDoor, EveryStartRuleRunsByNameOnEveryKindOfInput) {
  const QByteArray inputs[] = {"", "sip:alice@pbx;transport=ws", "\"A\" <sip:a@b>;tag=1", "SIP/2.0 200 OK",
                               "\xff\xfe", "   ", "12.3"};
  for (std::string_view name : sip::grammar::kStartRuleNames) {
    for (const QByteArray& in : inputs) {
      // The name is passed with its length because a string_view need not end in a null character.
      EXPECT_NO_THROW(Grammar::parseUtf8(in, QString::fromLatin1(name.data(), name.size()))) << name;
    }
  }
}

// Names are matched exactly, including case: via and sip_uri are refused although Via and SIP_URI
// exist. An unknown name throws, unlike input that does not match, which gives a failure value.
TEST(GrammarFrontDoor, UnknownRuleNamesAreArgumentErrors) {
  for (const char* name : {"nope", "via", "addr_spec", "sip_uri", ""}) {
    try {
      Grammar::parse(QStringLiteral("x"), QString::fromLatin1(name));
      // Reached only when parse() returned normally, which for these names is the error being
      // tested for.
      ADD_FAILURE() << name;
    } catch (const sip::ArgumentError& e) {
      EXPECT_EQ(e.message, QStringLiteral("Invalid rule name: %1.").arg(QString::fromLatin1(name)));
    }
  }
}

// Three outcomes that callers must keep apart: quoted_string fails on empty input, SWS matches it
// and yields none, and token matches just the front of "abc def". A match does not mean that the
// whole input was read.
TEST(GrammarFrontDoor, FailureMatchAndEmptyMatchAreDistinct) {
  EXPECT_TRUE(Grammar::parse(QString(), QStringLiteral("quoted_string")).isFailure());
  const Value sws = Grammar::parse(QString(), QStringLiteral("SWS"));
  EXPECT_FALSE(sws.isFailure());
  EXPECT_TRUE(sws.isNone());
  const Value tok = Grammar::parse(QStringLiteral("abc def"), QStringLiteral("token"));
  EXPECT_EQ(tok.toText(), QStringLiteral("abc"));
}

TEST(GrammarFrontDoor, EachParseFillsAFreshRecord) {
  // A record handed out earlier keeps its values through later parses, and a
  // later parse starts from nothing, not from what an earlier one left.
  const Value first = Grammar::parse(QStringLiteral("7 INVITE"), QStringLiteral("CSeq"));
  ASSERT_EQ(first.kind(), Value::Kind::Record);
  const Value token = Grammar::parse(QStringLiteral("abc"), QStringLiteral("token"));
  EXPECT_EQ(token.toText(), QStringLiteral("abc"));
  // A URI fills host and user into a record it does not hand out.
  ASSERT_EQ(Grammar::parse(QStringLiteral("sip:alice@h.example"), QStringLiteral("SIP_URI")).kind(),
            Value::Kind::Uri);
  const Value second = Grammar::parse(QStringLiteral("8 BYE"), QStringLiteral("CSeq"));
  ASSERT_EQ(second.kind(), Value::Kind::Record);
  // Both values are still held here. Had the second parse reused the record, the first would now
  // read 8 BYE instead of 7 INVITE.
  EXPECT_NE(first.record(), second.record());
  EXPECT_EQ(*first.record()->cseq, 7);
  EXPECT_EQ(*first.record()->method_text, QStringLiteral("INVITE"));
  EXPECT_EQ(*second.record()->cseq, 8);
  // The SIP_URI parse in between filled in a host and a user; neither may show up in a record made
  // after it.
  EXPECT_FALSE(second.record()->host.has_value());
  EXPECT_FALSE(second.record()->user.has_value());
  EXPECT_FALSE(second.record()->uri.has_value());
  const Value via = Grammar::parse(QStringLiteral("SIP/2.0/UDP h;branch=z9hG4bKx"), QStringLiteral("Via"));
  ASSERT_EQ(via.kind(), Value::Kind::Record);
  EXPECT_FALSE(via.record()->cseq.has_value());
  EXPECT_FALSE(via.record()->method_text.has_value());
}

// The message reports the furthest position any alternative reached, with the labels expected
// there. The text "abc and two blanks, with its opening quote, is six characters long, so the
// failure is at position 6, where either a line fold or the closing quote could follow. In the
// uuid row the first group has seven digits, and the dash at position 7 stands where an eighth is
// needed. When no label was recorded, as for .example, the message says Unexpected.
TEST(GrammarErrors, MessagesNameTheFurthestFailure) {
  struct Case {
    QByteArray input;
    const char* rule;
    QString message;
    // Counted from zero, so a failure at end of input equals the input's length: 8 for "<sip:pbx".
    int position;
  };
  const Case cases[] = {
      {"", "quoted_string", "Expected DQUOTE but found end of file", 0},
      {"", "WSP", "Expected ' ', '\\t' but found end of file", 0},
      {"\"abc  ", "quoted_string", "Expected '\\r\\n', DQUOTE but found end of file", 6},
      {"\"a\\\r\"", "quoted_string", "Expected '\\' but found '\\r'", 3},
      {"\"ab\ncd\"", "quoted_string", "Expected DQUOTE but found '\\n'", 3},
      {"\t", "token", "Expected !, %, ', *, +, -, ., _, `, alphanum, ~ but found '\\t'", 0},
      {"<sip:pbx", "name_addr", "Expected > but found end of file", 8},
      {"<tel:+123 x>", "name_addr", "Expected > but found ' '", 9},
      {"tel:+123", "SIP_URI", "Expected uri_scheme but found 't'", 0},
      {".example", "host", "Unexpected '.'", 0},
      {"0123456-1234-1234-1234-123456789012", "uuid", "Expected uuid but found '-'", 7},
      {"INVITE <sip:a@b> SIP/2.0", "Request_Response", "Expected ALPHA, uri_scheme but found '<'", 7},
      {"", "Via", "Expected !, %, ', *, +, -, ., SIP, _, `, alphanum, ~ but found end of file", 0},
  };
  for (const Case& c : cases) {
    const auto r = runRule(c.input, c.rule);
    ASSERT_FALSE(r.matched) << c.input.constData();
    const auto errs = r.parser->errors();
    // However many alternatives were tried, they are folded into a single error.
    ASSERT_EQ(errs.size(), 1) << c.input.constData();
    EXPECT_EQ(errs.first().message, c.message) << c.input.constData();
    EXPECT_EQ(errs.first().position, c.position) << c.input.constData();
    EXPECT_EQ(errs.first().start, c.position);
  }
}

// An error is Expected when labels were recorded at the furthest position and Unexpected when
// there were none; a successful parse leaves no error behind. The objects a and c differ in their
// third number only, which is enough to make them unequal.
TEST(GrammarErrors, KindsAndEquality) {
  EXPECT_EQ(runRule("", "quoted_string").parser->errors().first().kind, sip::GrammarParserError::Expected);
  EXPECT_EQ(runRule("#", "host").parser->errors().first().kind, sip::GrammarParserError::Unexpected);
  EXPECT_TRUE(runRule("abc", "token").parser->errors().isEmpty());
  sip::GrammarParserError a{1, 3, 3, QStringLiteral("m")};
  sip::GrammarParserError b{1, 3, 3, QStringLiteral("m")};
  sip::GrammarParserError c{1, 3, 2, QStringLiteral("m")};
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

TEST(GrammarMemo, ARuleReenteredAtAPositionGetsItsOwnResult) {
  // host tries hostname, then IPv4address, then hosttoken from one position, and
  // IPv6address retries h16/ls32 from the same positions many times: results
  // must stay per rule.
  const auto r = runRule("[1:2:3:4:5:6:7::]", "IPv6reference");
  ASSERT_TRUE(r.matched);
  EXPECT_EQ(*r.data().host, QStringLiteral("[1:2:3:4:5:6:7::]"));
  // hostname is tried first from position 0 and does not win. If its stored result were handed to
  // IPv4address, the type would come out wrong.
  const auto v4 = runRule("10.0.0.1", "host");
  EXPECT_EQ(*v4.data().host_type, QStringLiteral("IPv4"));
  // Not taken as an IPv4 address: the host is "01", two characters are consumed, and ".2.3.4" is
  // left unread.
  const auto tok = runRule("01.2.3.4", "host");
  EXPECT_EQ(*tok.data().host, QStringLiteral("01"));
  EXPECT_EQ(tok.consumed, 2);
}

// Case is ignored for the sip and sips schemes and for the lr parameter, but the uuid: prefix has
// to be lower case. Method returns its text as it was written, without turning it into capitals.
TEST(GrammarLiterals, CaseRulesOfLiterals) {
  EXPECT_EQ(runRule("SIP:pbx", "SIP_URI").matched, true);
  EXPECT_EQ(runRule("sIpS:pbx", "SIP_URI").matched, true);
  EXPECT_FALSE(runRule("UUID:01234567-1234-1234-1234-123456789012", "uuid_URI").matched);
  EXPECT_TRUE(runRule("uuid:01234567-1234-1234-1234-123456789012", "uuid_URI").matched);
  EXPECT_EQ(runRule("invite", "Method").text(), QStringLiteral("invite"));
  EXPECT_EQ(runRule("sip:pbx;LR", "SIP_URI").matched, true);
}
