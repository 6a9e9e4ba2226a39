// Lexical, host, URI, address, absolute-URI and UUID rules: what each matches,
// what it leaves unread and what it records.

#include "grammar_test_support.h"

#include "sip/grammar/grammar.h"

#include <gtest/gtest.h>

using kqtest::runRule;
using sip::grammar::Grammar;
using sip::grammar::Value;

namespace {
// Runs single grammar rules by name over short byte strings and checks whether they match, how
// many bytes they read, the value they return and the fields they leave in the parser's record. A
// rule may match only a prefix of its input, so most tables give the expected length or text read
// beside the success flag. runRule keeps the parser alive, which lets a test look at the record
// even after a failed match; tests that need only the result call Grammar directly. The URI tables
// compare the printed form, which also shows what parsing normalises. The last table writes nested
// values as one line of text so that whole trees can be compared.
struct Prefix {
  QByteArray input;
  const char* rule;
  bool matched;
  QByteArray consumedText;  // what the rule read when it matched
};

// The text read is compared only when a match was both expected and obtained, so the empty
// consumedText in the failing rows is never looked at. The length read counts bytes, not
// characters.
void checkPrefixes(const std::vector<Prefix>& cases) {
  for (const Prefix& c : cases) {
    const auto r = runRule(c.input, c.rule);
    EXPECT_EQ(r.matched, c.matched) << c.rule << " on [" << c.input.constData() << "]";
    if (c.matched && r.matched) {
      EXPECT_EQ(c.input.left(r.consumed), c.consumedText) << c.rule << " on [" << c.input.constData() << "]";
    }
  }
}
}  // namespace

TEST(LexicalRules, WhiteSpaceAndSeparators) {
  // A line break counts as white space only when a blank follows it: " \r\n x" reads as far as the
  // x, while " \r\nx" fails as LWS. SWS is optional and then succeeds having read nothing, not
  // even the leading blank. HCOLON takes blanks but no line break before the colon; COLON takes a
  // fold on both sides.
  checkPrefixes({
      {" \t x", "LWS", true, " \t "},
      {" \r\n x", "LWS", true, " \r\n "},
      {" \r\nx", "LWS", false, ""},
      {"\r\n", "LWS", false, ""},
      {" \r\nx", "SWS", true, ""},
      {"x", "SWS", true, ""},
      {" = \r\n x", "EQUAL", true, " = \r\n "},
      {" x", "EQUAL", false, ""},
      {"\t; y", "SEMI", true, "\t; "},
      {" :x", "HCOLON", true, " :"},
      {"\r\n :x", "HCOLON", false, ""},
      {"\r\n : \r\n x", "COLON", true, "\r\n : \r\n "},
  });
  // However long the fold, the value is one blank; an empty SWS gives no value at all, not an
  // empty text.
  EXPECT_EQ(runRule(" \r\n ", "LWS").text(), QStringLiteral(" "));
  EXPECT_TRUE(runRule("", "SWS").value.isNone());
}

TEST(LexicalRules, TokensAndWords) {
  // A token stops at the first character outside its set, so "a/b" gives "a". A word also takes
  // brackets, quotes, slashes and backslashes, but still ends at "=", "@" or a comma. The two
  // bytes of a UTF-8 letter are not alphanum, which is ASCII only.
  checkPrefixes({
      {"a;b", "token", true, "a"},
      {"50%~x@y", "token", true, "50%~x"},
      {"@", "token", false, ""},
      {"a/b", "token", true, "a"},
      {"a(b)<c>:\\\"/[]?{}=d", "word", true, "a(b)<c>:\\\"/[]?{}"},
      {"@", "word", false, ""},
      {"a,b", "word", true, "a"},
      {"\xc3\xa9", "alphanum", false, ""},
      {"presence.winfo", "token_nodot", true, "presence"},
  });
}

TEST(LexicalRules, QuotedStrings) {
  // quoted_string returns the text as written: leading blanks, quotes, backslashes and folds all
  // stay. Its clean variant, further down, is the one that strips the quotes and resolves the
  // escapes.
  EXPECT_EQ(runRule("  \"a b\" rest", "quoted_string").text(), QStringLiteral("  \"a b\""));
  EXPECT_EQ(runRule("\"a\\\"b\"x", "quoted_string").text(), QStringLiteral("\"a\\\"b\""));
  EXPECT_EQ(runRule("\"a \r\n b\"", "quoted_string").text(), QStringLiteral("\"a \r\n b\""));
  EXPECT_EQ(runRule("\"caf\xc3\xa9\"", "quoted_string").text(), QStringLiteral("\"caf\u00e9\""));
  // Text handed in as QString is read as its UTF-8 bytes and comes back whole.
  EXPECT_EQ(Grammar::parse(QString::fromUtf8("\"Caf\xc3\xa9 \xe2\x82\xac\""), QStringLiteral("quoted_string_clean")).toText(),
            QString::fromUtf8("Caf\xc3\xa9 \xe2\x82\xac"));
  // Neither the DEL character nor a lone UTF-8 continuation byte may stand between quotes.
  EXPECT_FALSE(runRule("\"a\x7f\"", "quoted_string").matched);
  EXPECT_FALSE(runRule("\"a\x80\"", "quoted_string").matched);
  EXPECT_EQ(runRule(" \"a\\\"b\\\\c\" ", "quoted_string_clean").text(), QStringLiteral("a\"b\\c"));
  // QString compares null and empty as equal, so this proves only that no characters come back.
  EXPECT_EQ(runRule("\"\"", "quoted_string_clean").text(), QString());
  const auto pair = runRule("\\x", "quoted_pair");
  ASSERT_EQ(pair.value.list().size(), 2u);
  EXPECT_EQ(pair.value.list()[1].toText(), QStringLiteral("x"));
  // The lead byte and what follows it are separate items. The lead byte is shown as the character
  // with its own number, 0xC3, and not as part of a decoded letter.
  const auto utf = runRule("\xc3\xa9", "UTF8_NONASCII");
  ASSERT_EQ(utf.value.list().size(), 2u);
  EXPECT_EQ(utf.value.list()[0].toText(), QString(QChar(0xc3)));
}

TEST(LexicalRules, TextCommentsAndOctets) {
  // Only the blanks at the end are dropped; the double blank inside stays.
  EXPECT_EQ(runRule("ab  cd  ", "TEXT_UTF8_TRIM").text(), QStringLiteral("ab  cd"));
  EXPECT_TRUE(runRule("(a (nested \\) x) b)", "comment").matched);
  // The escaped parenthesis does not close the inner comment. The outer one therefore ends at byte
  // 19 and the z is left unread.
  EXPECT_EQ(runRule("(a (nested \\) x) b)z", "comment").consumed, 19);
  EXPECT_TRUE(runRule(QByteArray(150, '(') + QByteArray(150, ')'), "comment").matched);
  // Nesting is bounded: 150 levels match, while 100000 are refused although they are balanced.
  // Refusing must stay an ordinary failed match, since the test needs the call to return.
  EXPECT_FALSE(runRule(QByteArray(100000, '(') + QByteArray(100000, ')'), "comment").matched);
  EXPECT_TRUE(runRule("\xff", "OCTET").matched);
  EXPECT_FALSE(runRule("", "OCTET").matched);
  EXPECT_FALSE(runRule("A", "LHEX").matched);
  EXPECT_TRUE(runRule("a", "LHEX").matched);
}

TEST(HostRules, FormsValuesAndRest) {
  struct Case {
    QByteArray input;
    const char* rule;
    bool matched;
    QString host;
    QString type;
    int consumed;
  };
  const Case cases[] = {
      {"Example.COM", "host", true, "example.com", "domain", 11},
      {"example.com.", "host", true, "example.com.", "domain", 12},
      {"a_b-.c_", "host", true, "a_b-.c_", "domain", 7},
      {"ABC!x", "host", true, "abc", "domain", 3},
      {"192.0.2.10", "host", true, "192.0.2.10", "IPv4", 10},
      {"1.2.3.256", "host", true, "1.2.3.25", "IPv4", 8},
      {"01.2.3.4", "host", true, "01", "domain", 2},
      {"123", "host", true, "123", "domain", 3},
      {"1.2.3", "host", true, "1", "domain", 1},
      {"-Abc", "host", true, "-Abc", "domain", 4},
      {".example", "host", false, "", "", 0},
      {"#x", "host", false, "", "", 0},
      {"[2001:DB8::1]", "host", true, "[2001:DB8::1]", "IPv6", 13},
      {"[::ffff:192.0.2.1]", "IPv6reference", true, "[::ffff:192.0.2.1]", "IPv6", 18},
      {"[::1]", "IPv6reference", true, "[::1]", "IPv6", 5},
      {"[::]", "IPv6reference", true, "[::]", "IPv6", 4},
      {"[1::]", "IPv6reference", true, "[1::]", "IPv6", 5},
      {"[1:2:3:4:5:6:7::]", "IPv6reference", true, "[1:2:3:4:5:6:7::]", "IPv6", 17},
      {"[1:2:3:4:5:6:7:8:9]", "IPv6reference", false, "", "", 0},
      {"[12345::1]", "IPv6reference", false, "", "", 0},
      {"[1.2.3.4]", "IPv6reference", false, "", "", 0},
      {"[1::2::3]", "IPv6reference", false, "", "", 0},
  };
  for (const Case& c : cases) {
    const auto r = runRule(c.input, c.rule);
    ASSERT_EQ(r.matched, c.matched) << c.input.constData();
    if (!c.matched) continue;
    EXPECT_EQ(r.consumed, c.consumed) << c.input.constData();
    // The host is reported twice, in the parser's record and in the returned value, and the two
    // must agree.
    EXPECT_EQ(r.data().host.value_or(QString()), c.host) << c.input.constData();
    EXPECT_EQ(r.data().host_type.value_or(QString()), c.type) << c.input.constData();
    EXPECT_EQ(r.value.get(QStringLiteral("host")).toText(), c.host);
    EXPECT_EQ(r.value.get(QStringLiteral("host_type")).toText(), c.type);
    // The value holds exactly two entries, and their order is fixed with host_type first.
    ASSERT_EQ(r.value.map().size(), 2u);
    EXPECT_EQ(r.value.map()[0].first, QStringLiteral("host_type"));
  }
}

TEST(HostRules, AFailedReferenceLeavesTheInnerHostInTheRecord) {
  // The inner address is recorded before the missing bracket makes the rule fail, and a failure
  // does not undo it. Here the host has no brackets, unlike after a full match, so the record
  // means something only once success has been checked.
  const auto r = runRule("[::1", "IPv6reference");
  EXPECT_FALSE(r.matched);
  EXPECT_EQ(*r.data().host, QStringLiteral("::1"));
  EXPECT_EQ(*r.data().host_type, QStringLiteral("IPv6"));
}

TEST(HostRules, OctetsAndGroups) {
  // An octet takes as many digits as keep it within 255: 256 gives 25, 300 gives 30, and 00 gives
  // 0 because a zero cannot be followed by more digits. An h16 takes at most four digits.
  checkPrefixes({
      {"0", "dec_octet", true, "0"},     {"9", "dec_octet", true, "9"},     {"10", "dec_octet", true, "10"},
      {"99", "dec_octet", true, "99"},   {"100", "dec_octet", true, "100"}, {"199", "dec_octet", true, "199"},
      {"200", "dec_octet", true, "200"}, {"249", "dec_octet", true, "249"}, {"250", "dec_octet", true, "250"},
      {"255", "dec_octet", true, "255"}, {"256", "dec_octet", true, "25"},  {"300", "dec_octet", true, "30"},
      {"00", "dec_octet", true, "0"},    {"abcd", "h16", true, "abcd"},     {"abcde", "h16", true, "abcd"},
  });
}

namespace {
// Any other kind of value throws with the input in the message, so a row that does not parse ends
// the test instead of being read as a URI.
sip::URI uriOf(const char* text) {
  const Value v = Grammar::parseUtf8(QByteArray(text), QStringLiteral("SIP_URI"));
  if (v.kind() != Value::Kind::Uri) throw std::runtime_error(std::string("no URI: ") + text);
  return v.uri();
}
}  // namespace

TEST(SipUriRules, PartsOfTheUri) {
  struct Case {
    const char* input;
    QString printed;
    QString user;
  };
  // Scheme, host, transport and parameter names are lowered in case; user, password and other
  // parameter values keep theirs. A port reads at most five digits, so 123456 becomes 12345, and a
  // colon without digits gives 0. A ttl reads at most three, so 0010 is taken as 001 and prints as
  // 1, while "abc" is kept as an ordinary parameter. A repeated parameter takes the last value but
  // keeps its first place: x=1;y=2;x=3 prints as x=3;y=2. Repeated headers are all kept, and their
  // values stay escaped.
  const Case cases[] = {
      {"sip:alice@pbx", "sip:alice@pbx", "alice"},
      {"SIPS:Alice@PBX", "sips:Alice@pbx", "Alice"},
      {"sip:pbx", "sip:pbx", QString()},
      {"sip:alice:secret@pbx", "sip:alice:secret@pbx", "alice"},
      {"sip:%61lice@pbx", "sip:alice@pbx", "alice"},
      {"sip:a%2Bb@pbx", "sip:a+b@pbx", "a+b"},
      {"sip:+123@pbx", "sip:+123@pbx", "+123"},
      {"sip:pbx:", "sip:pbx:0", QString()},
      {"sip:pbx:123456", "sip:pbx:12345", QString()},
      {"sip:pbx:99999", "sip:pbx:99999", QString()},
      {"sip:pbx;transport=TCP", "sip:pbx;transport=tcp", QString()},
      {"sip:pbx;Transport=tcp", "sip:pbx;transport=tcp", QString()},
      {"sip:pbx;transport=ws", "sip:pbx;transport=ws", QString()},
      {"sip:pbx;lr", "sip:pbx;lr", QString()},
      {"sip:pbx;lr=on", "sip:pbx;lr", QString()},
      {"sip:pbx;Foo=Bar", "sip:pbx;foo=Bar", QString()},
      {"sip:pbx;foo", "sip:pbx;foo", QString()},
      {"sip:pbx;x=1;y=2;x=3", "sip:pbx;x=3;y=2", QString()},
      {"sip:pbx;user=phonebook", "sip:pbx;user=phone", QString()},
      {"sip:pbx;ttl=7", "sip:pbx;ttl=7", QString()},
      {"sip:pbx;ttl=0010", "sip:pbx;ttl=1", QString()},
      {"sip:alice@pbx;maddr=239.255.255.1", "sip:alice@pbx;maddr=239.255.255.1", "alice"},
      {"sip:pbx;method=REFER", "sip:pbx;method=REFER", QString()},
      {"sip:pbx?Subject=hi&subject=there", "sip:pbx?Subject=hi&Subject=there", QString()},
      {"sip:pbx?x=%20", "sip:pbx?X=%20", QString()},
      {"sip:pbx?x=", "sip:pbx?X=", QString()},
      {"sip:pbx;", "sip:pbx", QString()},
      {"sip:pbx?", "sip:pbx", QString()},
      {"sip:alice@pbx and more", "sip:alice@pbx", "alice"},
      {"sip:pbx;TRANSPORT=TCP", "sip:pbx;transport=tcp", QString()},
      {"sip:pbx;ttl=abc", "sip:pbx;ttl=abc", QString()},
  };
  for (const Case& c : cases) {
    const sip::URI u = uriOf(c.input);
    EXPECT_EQ(u.toString(), c.printed) << c.input;
    EXPECT_EQ(u.user.value_or(QString()), c.user) << c.input;
  }
  // Header names are looked up without regard to case, and the values come in the order written.
  EXPECT_EQ(uriOf("sip:pbx?Subject=hi&subject=there").getHeader(QStringLiteral("subject")),
            (QStringList{QStringLiteral("hi"), QStringLiteral("there")}));
  // An empty port and an absent port differ: the first is 0, the second has no value.
  EXPECT_EQ(uriOf("sip:pbx:").port, 0);
  EXPECT_FALSE(uriOf("sip:pbx").port.has_value());
  // getParam gives nothing for a parameter that is present without a value, so a flag such as lr
  // has to be asked for with hasParam.
  EXPECT_FALSE(uriOf("sip:pbx;lr=on").getParam(QStringLiteral("lr")).has_value());
  EXPECT_TRUE(uriOf("sip:pbx;lr=on").hasParam(QStringLiteral("lr")));
}

TEST(SipUriRules, TextsThatAreNoUri) {
  // A user of just "+", an empty user, and an escape that yields a byte which is no UTF-8 by
  // itself (%E9) each make the whole URI fail, not just the user part.
  for (const char* text : {"sip:+@pbx", "sip:%E9@pbx", "tel:+123", "sip:", "sip:@pbx", "", "si:pbx"})
    EXPECT_TRUE(Grammar::parseUtf8(QByteArray(text), QStringLiteral("SIP_URI")).isFailure()) << text;
  EXPECT_FALSE(sip::URI::parse(QStringLiteral("sip:%E9@pbx")).has_value());
}

TEST(SipUriRules, PasswordIsKeptInTheUriAsWritten) {
  // The user is unescaped, but the password is not: %41 stays %41 when stored and when printed.
  // The record's own password field is empty again once the URI is built.
  const auto r = runRule("sip:alice:s%41cret@pbx", "SIP_URI");
  ASSERT_TRUE(r.matched);
  EXPECT_EQ(r.value.uri().password, QStringLiteral("s%41cret"));
  EXPECT_EQ(r.value.uri().toString(), QStringLiteral("sip:alice:s%41cret@pbx"));
  EXPECT_FALSE(r.data().password.has_value());
}

TEST(SipUriRules, TheUriRulesClearTheirPiecesForTheNextUri) {
  // The pieces are collected in the shared record and then moved into one URI. If a host or
  // parameter stayed behind, the next URI read by the same parser could take it over.
  const auto r = runRule("<sip:alice@pbx;a=1?X=1>", "name_addr");
  ASSERT_TRUE(r.matched);
  EXPECT_FALSE(r.data().host.has_value());
  EXPECT_FALSE(r.data().user.has_value());
  EXPECT_FALSE(r.data().scheme.has_value());
  EXPECT_FALSE(r.data().uri_params.has_value());
  EXPECT_TRUE(r.data().uri_headers.isEmpty());
  EXPECT_EQ(r.data().uri->toString(), QStringLiteral("sip:alice@pbx;a=1?X=1"));
}

TEST(SipUriRules, MethodParameterLeavesTheMessageMethodAlone) {
  // The parser is made by hand because the method has to be in its record before parse runs. The
  // URI's own method parameter must not overwrite it.
  auto parser = std::make_unique<sip::grammar::GrammarParser>();
  parser->data().method_text = QStringLiteral("INVITE");
  parser->parse("sip:bob@pbx;method=REFER", QStringLiteral("SIP_URI"));
  ASSERT_TRUE(parser->success);
  EXPECT_EQ(*parser->data().method_text, QStringLiteral("INVITE"));
}

TEST(SipUriRules, ParameterCornerCases) {
  // lrx=1: lr matches and ends the parameter list before the x.
  EXPECT_EQ(runRule("sip:pbx;lrx=1", "SIP_URI").consumed, 10);
  // Between angle brackets the unread "x=1" stands where ">" is required, so the whole address
  // fails instead of ending early.
  EXPECT_FALSE(runRule("<sip:pbx;lrx=1>", "name_addr").matched);
  // Unescaped once: %41 is A, %25%34%31 is %41.
  EXPECT_EQ(uriOf("sip:pbx;a=%41").getParam(QStringLiteral("a")), QStringLiteral("A"));
  EXPECT_EQ(uriOf("sip:pbx;a=%25%34%31").getParam(QStringLiteral("a")), QStringLiteral("%41"));
  // Without a value, transport is still accepted, as a plain flag.
  EXPECT_EQ(uriOf("sip:pbx;transport").getParam(QStringLiteral("transport")), std::nullopt);
  EXPECT_EQ(uriOf("sip:pbx;Foo=1;FOO=2").toString(), QStringLiteral("sip:pbx;foo=2"));
}

TEST(NameAddrRules, DisplayNamesAndAddresses) {
  struct Case {
    QByteArray input;
    const char* rule;
    bool matched;
    std::optional<QString> displayName;
    QString uri;
    int consumed;
  };
  // Runs of blanks and folds in an unquoted name shrink to one blank. Blanks after ">" belong to
  // the match, so "<sip:alice@pbx>" followed by two blanks reads 17 bytes and stops at the
  // semicolon. An empty quoted name is an empty text, not a missing one. In the last row the name
  // "Alice" stays recorded although the address fails.
  const Case cases[] = {
      {"<sip:alice@pbx>", "name_addr", true, std::nullopt, "sip:alice@pbx", 15},
      {"\"Alice\" <sip:alice@pbx>", "name_addr", true, "Alice", "sip:alice@pbx", 23},
      {"Alice   Smith <sip:alice@pbx>", "name_addr", true, "Alice Smith", "sip:alice@pbx", 29},
      {"Alice \r\n Smith <sip:alice@pbx>", "name_addr", true, "Alice Smith", "sip:alice@pbx", 30},
      {"<sip:alice@pbx;transport=tcp?X=1>", "name_addr", true, std::nullopt, "sip:alice@pbx;transport=tcp?X=1", 33},
      {"<sip:alice@pbx>  ;tag=1", "name_addr", true, std::nullopt, "sip:alice@pbx", 17},
      {"   <sip:alice@pbx>", "name_addr", true, std::nullopt, "sip:alice@pbx", 18},
      {"\"a \\\"q\\\" b\" <sip:alice@pbx>", "name_addr", true, "a \"q\" b", "sip:alice@pbx", 27},
      {"\"\" <sip:alice@pbx>", "name_addr", true, "", "sip:alice@pbx", 18},
      {"<tel:+123>", "name_addr", true, std::nullopt, "tel:+123", 10},
      {"<http://example.com/a?b=c>", "name_addr", true, std::nullopt, "http://example.com/a?b=c", 26},
      {"<sip:pbx", "name_addr", false, std::nullopt, "", 0},
      {"<sip:pbx;user=phonebook>", "name_addr", false, std::nullopt, "", 0},
      {"Alice \"B\" <sip:alice@pbx>", "name_addr", false, "Alice", "", 0},
  };
  for (const Case& c : cases) {
    const auto r = runRule(c.input, c.rule);
    ASSERT_EQ(r.matched, c.matched) << c.input.constData();
    // Compared before the failing rows are skipped, because they too have an expected display
    // name.
    EXPECT_EQ(r.data().display_name, c.displayName) << c.input.constData();
    if (!c.matched) continue;
    EXPECT_EQ(r.data().uri->toString(), c.uri);
    EXPECT_EQ(r.consumed, c.consumed) << c.input.constData();
  }
}

TEST(NameAddrRules, AddrSpecStopsBeforeParameters) {
  // addr_spec cannot be started by name; From-style callers reach it through
  // SIP_URI_noparams.
  for (const char* text : {"sip:alice@pbx;tag=1", "sip:alice@pbx?X=1"}) {
    const auto r = runRule(text, "SIP_URI_noparams");
    ASSERT_TRUE(r.matched);
    EXPECT_EQ(r.data().uri->toString(), QStringLiteral("sip:alice@pbx"));
    // The 13 bytes end right after the host, so ";tag=1" is left for the caller to read as a
    // parameter of the header and not of the URI.
    EXPECT_EQ(r.consumed, 13);
  }
  EXPECT_FALSE(runRule("tel:+123", "SIP_URI_noparams").matched);
}

TEST(AbsoluteUriRules, WebSocketAddressesAndOtherSchemes) {
  const Value v = Grammar::parse(QStringLiteral("wss://Edge.Example.net:19306/ws"), QStringLiteral("absoluteURI"));
  // This rule gives back a record of fields, not a URI object.
  ASSERT_EQ(v.kind(), Value::Kind::Record);
  EXPECT_EQ(*v.record()->scheme, QStringLiteral("wss"));
  EXPECT_EQ(*v.record()->host, QStringLiteral("edge.example.net"));
  EXPECT_EQ(*v.record()->host_type, QStringLiteral("domain"));
  EXPECT_EQ(*v.record()->port, 19306);
  const Value upper = Grammar::parse(QStringLiteral("WSS://h/ws"), QStringLiteral("absoluteURI"));
  // The scheme keeps its case while the host is lowered, so code that compares schemes has to
  // ignore case itself.
  EXPECT_EQ(*upper.record()->scheme, QStringLiteral("WSS"));
  EXPECT_FALSE(upper.record()->port.has_value());
  const Value user = Grammar::parse(QStringLiteral("ws://bob@h/x"), QStringLiteral("absoluteURI"));
  EXPECT_EQ(*user.record()->host, QStringLiteral("bob"));
  EXPECT_EQ(*user.record()->user, QStringLiteral("bob"));
  EXPECT_FALSE(Grammar::parse(QStringLiteral("mailto:a@b"), QStringLiteral("absoluteURI")).isFailure());
  // An authority may be empty, but a blank after the colon or a scheme that starts with a digit is
  // refused.
  EXPECT_FALSE(Grammar::parse(QStringLiteral("x://"), QStringLiteral("absoluteURI")).isFailure());
  EXPECT_TRUE(Grammar::parse(QStringLiteral("x: y"), QStringLiteral("absoluteURI")).isFailure());
  EXPECT_TRUE(Grammar::parse(QStringLiteral("1x:y"), QStringLiteral("absoluteURI")).isFailure());
  // Without a scheme the query is not read: the match ends after "/a/b;p;q/c", 10 bytes. With "h:"
  // in front, those 12 bytes and the 6 of "?x/y?z" make 18, and the fragment is left.
  EXPECT_EQ(runRule("/a/b;p;q/c?x", "URI").consumed, 10);
  EXPECT_EQ(runRule("h:/a/b;p;q/c?x/y?z#frag", "URI").consumed, 18);
  // A relative path returns its nested list, and only a URI with a scheme returns the record.
  EXPECT_EQ(runRule("/a/b?x/y?z#frag", "URI").value.kind(), Value::Kind::List);
  EXPECT_EQ(runRule("h:/a", "URI").value.kind(), Value::Kind::Record);
}

TEST(UuidRules, TheTextFormOnly) {
  const QByteArray upper = "0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D";
  const auto r = runRule(upper, "uuid");
  ASSERT_TRUE(r.matched);
  // The rule returns nothing; the text goes to the record in the case it was written in. It reads
  // exactly the 36 characters of the form, so letters after them do not stop a match, but one
  // digit too few does.
  EXPECT_TRUE(r.value.isNone());
  EXPECT_EQ(*r.data().uuid, QString::fromLatin1(upper));
  EXPECT_TRUE(runRule(upper + "xyz", "uuid").matched);
  EXPECT_FALSE(runRule("0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5", "uuid").matched);
  EXPECT_FALSE(runRule("urn:uuid:0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D", "uuid").matched);
  // An error at position 0 puts the failure at the capital prefix, not at the digits behind it.
  EXPECT_EQ(runRule("UUID:" + upper, "uuid_URI").parser->errors().first().position, 0);
}

namespace {

// The value as one line: texts quoted, lists in brackets, null for none.
std::string shape(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::None:
      return "null";
    case Value::Kind::Text:
      return "'" + v.toText().toStdString() + "'";
    case Value::Kind::List: {
      std::string out = "[";
      for (std::size_t i = 0; i < v.list().size(); ++i) out += (i ? "," : "") + shape(v.list()[i]);
      return out + "]";
    }
    case Value::Kind::Record:
      return "record";
    // Other kinds start with a question mark outside quotes, which no expected shape has, so they
    // can't pass by accident.
    default:
      return "?" + v.toText().toStdString();
  }
}

TEST(AbsoluteUriRules, InnerRulesStartedByNameGiveTheirStructuredResults) {
  struct Case {
    const char* rule;
    const char* input;
    const char* shape;
  };
  // An optional part that is absent stays in its list as null, so hier_part has two entries and
  // net_path three whatever was read. A segment is its characters, then its parameters: in "ab;p;"
  // the last semicolon still adds a pair with an empty name. Escapes are not decoded here; %41
  // remains one item.
  const Case cases[] = {
      {"scheme", "wss+x:", "['w',['s','s','+','x']]"},
      {"segment", "ab;p;", "[['a','b'],[[';',['p']],[';',[]]]]"},
      {"segment", "%41b", "[['%41','b'],[]]"},
      {"param", "x:y", "['x',':','y']"},
      {"path_segments", "a/b", "[[['a'],[]],[['/',[['b'],[]]]]]"},
      {"abs_path", "/a", "['/',[[['a'],[]],[]]]"},
      {"query", "a/?", "['a','/','?']"},
      {"hier_part", "/a?q", "[['/',[[['a'],[]],[]]],['q']]"},
      {"hier_part", "/a", "[['/',[[['a'],[]],[]]],null]"},
      {"net_path", "//h/a", "['//',[null,'h'],['/',[[['a'],[]],[]]]]"},
      {"net_path", "//h", "['//',[null,'h'],null]"},
      {"net_path", "//", "['//',null,null]"},
      {"srvr", "", "null"},
      {"authority", "h:5", "[null,'h:5']"},
      {"opaque_part", "a@b", "['a',['@','b']]"},
      {"reg_name", "$a", "['$','a']"},
      {"URI", "/a", "['/',[[['a'],[]],[]]]"},
      {"URI", "x:/a", "record"},
  };
  for (const Case& c : cases) {
    const auto r = runRule(c.input, c.rule);
    ASSERT_TRUE(r.matched) << c.rule << " " << c.input;
    EXPECT_EQ(shape(r.value), c.shape) << c.rule << " " << c.input;
  }
  // The user part of srvr: userinfo and its "@", then the host part.
  const auto user = runRule("alice@@h:5", "srvr");
  ASSERT_TRUE(user.matched);
  ASSERT_EQ(user.value.list().size(), 2u);
  EXPECT_EQ(user.value.list()[0].list().size(), 2u);
  EXPECT_EQ(shape(user.value.list()[0].list()[1]), "'@'");
  // Inside a whole URI the rules still only match; the record is the result.
  EXPECT_EQ(runRule("wss://h:1/a;b?c", "absoluteURI").value.kind(), Value::Kind::Record);
}

}  // namespace
