// Start lines and header-field values: the records, name-addr values and
// entry lists each start rule gives.

#include "grammar_test_support.h"

#include "sip/grammar/grammar.h"

#include <gtest/gtest.h>

using kqtest::runRule;
using sip::grammar::Grammar;
using sip::grammar::Value;

namespace {
QString S(const char* s) { return QString::fromUtf8(s); }
// Folds two outcomes into nullptr: a parse that fails, and one that succeeds with a value that is
// not a Record. Rules that give integers, text or name-addr values therefore need a direct Grammar
// call instead. Many callers below dereference the result at once, so a rule that stops matching
// shows up there as a null dereference and not as a failed expectation.
std::shared_ptr<sip::ParsedData> record(const char* text, const char* rule) {
  const Value v = Grammar::parseUtf8(QByteArray(text), QString::fromLatin1(rule));
  if (v.kind() != Value::Kind::Record) return nullptr;
  return v.record();
}
}  // namespace

TEST(StartLines, StatusAndRequestLines) {
  struct Case {
    const char* line;
    // When false, the loop stops before the remaining fields are compared, so their values in such
    // a row have no effect.
    bool matched;
    std::optional<qint64> status;
    // An empty string and nullopt differ here: a status line ending in a blank after the code has
    // a reason that is present but empty, while a request line has none.
    std::optional<QString> reason;
    std::optional<QString> method;
    std::optional<QString> uri;
  };
  // The rows fix where matching stops and what is normalised. The code is three digits, so 99 and
  // 2000 fail, and the blank after it is required even when no reason follows. "OK [x]" gives "OK
  // " because the reason ends before the bracket and the rest is left unread. A method keeps its
  // spelling, while the scheme SIP: comes back as sip:. A tel target matches but leaves uri unset.
  // Two blanks or a tab between method and URI fail.
  const Case cases[] = {
      {"SIP/2.0 200 OK", true, 200, S("OK"), std::nullopt, std::nullopt},
      {"sip/2.0 180 Ringing", true, 180, S("Ringing"), std::nullopt, std::nullopt},
      {"SIP/2.0 200 ", true, 200, S(""), std::nullopt, std::nullopt},
      {"SIP/2.0 200 OK [x]", true, 200, S("OK "), std::nullopt, std::nullopt},
      {"SIP/3.0 200 OK", true, 200, S("OK"), std::nullopt, std::nullopt},
      {"SIP/2.0 200", false, {}, {}, {}, {}},
      {"SIP/2.0 99 Trying", false, {}, {}, {}, {}},
      {"SIP/2.0 2000 X", false, {}, {}, {}, {}},
      {"INVITE sip:192.0.2.10 SIP/2.0", true, std::nullopt, std::nullopt, S("INVITE"), S("sip:192.0.2.10")},
      {"invite sip:192.0.2.10 SIP/2.0", true, std::nullopt, std::nullopt, S("invite"), S("sip:192.0.2.10")},
      {"INVITE SIP:192.0.2.10 SIP/2.0", true, std::nullopt, std::nullopt, S("INVITE"), S("sip:192.0.2.10")},
      {"INVITE tel:+100 SIP/2.0", true, std::nullopt, std::nullopt, S("INVITE"), std::nullopt},
      {"INVITEX sip:192.0.2.10 SIP/2.0", true, std::nullopt, std::nullopt, S("INVITEX"), S("sip:192.0.2.10")},
      {"MESSAGE sip:192.0.2.10 SIP/2.0", true, std::nullopt, std::nullopt, S("MESSAGE"), S("sip:192.0.2.10")},
      {"INVITE sip:bob@pbx;method=REFER SIP/2.0", true, std::nullopt, std::nullopt, S("INVITE"),
       S("sip:bob@pbx;method=REFER")},
      {"INVITE  sip:192.0.2.10 SIP/2.0", false, {}, {}, {}, {}},
      {"INVITE\tsip:192.0.2.10 SIP/2.0", false, {}, {}, {}, {}},
      {"", false, {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    const auto d = record(c.line, "Request_Response");
    // ASSERT leaves the whole test on the first mismatch, so later rows are not run; it also
    // guarantees that d is non-null past the next line for rows that should match.
    ASSERT_EQ(d != nullptr, c.matched) << c.line;
    if (!d) continue;
    EXPECT_EQ(d->status_code, c.status) << c.line;
    EXPECT_EQ(d->reason_phrase, c.reason) << c.line;
    EXPECT_EQ(d->method_text, c.method) << c.line;
    // Turns a missing URI into nullopt rather than empty text, so the tel row can be told apart
    // from a URI that prints as nothing.
    EXPECT_EQ(d->uri ? std::optional<QString>(d->uri->toString()) : std::nullopt, c.uri) << c.line;
  }
  // method() finds the enum value without regard to case, while method_text keeps what was sent. A
  // method with no enum match still parses and gives an empty result here, as PUBLISH does on the
  // next line.
  EXPECT_EQ(record("invite sip:h SIP/2.0", "Request_Response")->method(), sip::SipMethod::INVITE);
  EXPECT_FALSE(record("PUBLISH sip:h SIP/2.0", "Request_Response")->method());
  EXPECT_EQ(*record("SIP/2.0 202 Accepted", "Status_Line")->status_code, 202);
}

TEST(ViaHeader, ViaParmsAndTheirFields) {
  struct Case {
    const char* value;
    bool matched;
    // Holds the received parameter when there is one, not the sent-by host, and hostType follows
    // the same choice. The port still comes from sent-by: the row with port 5060, rport=5061 and a
    // received address expects 5060.
    QString host;
    QString hostType;
    std::optional<qint64> port;
    std::optional<QString> branch;
  };
  // Two port rows are easy to misread. "HostA:" has a colon with no digits and gives port 0, not
  // nullopt. "h:123456" takes five digits, giving 12345; the leftover 6 ends the match, so the
  // branch after it is never reached and stays unset. Host spelling is kept, and the parameter
  // name BRANCH is matched without regard to case.
  const Case cases[] = {
      {"SIP/2.0/WSS k3x9q2m7p1z8.invalid;branch=z9hG4bK776asdhds", true, "k3x9q2m7p1z8.invalid", "domain",
       std::nullopt, S("z9hG4bK776asdhds")},
      {"SIP/2.0/UDP 192.0.2.4:5060;rport=5061;received=192.0.2.9;branch=z9hG4bKa", true, "192.0.2.9", "IPv4",
       5060, S("z9hG4bKa")},
      {"SIP/2.0/TCP HostA:;BRANCH=z9hG4bKb", true, "HostA", "domain", 0, S("z9hG4bKb")},
      {"SIP/2.0/TLS-SCTP h;branch=z9hG4bKc", true, "h", "domain", std::nullopt, S("z9hG4bKc")},
      {"SIP/2.0/WSS h:123456;branch=z9hG4bKd", true, "h", "domain", 12345, std::nullopt},
      {"SIP/2.0/WSS [2001:db8::1]:5061;branch=z9hG4bKe", true, "[2001:db8::1]", "IPv6", 5061, S("z9hG4bKe")},
      {"SIP/2.0/UDP h;received=2001:db8::9", true, "2001:db8::9", "IPv6", std::nullopt, std::nullopt},
      {"SIP / 2.0 / WSS h", true, "h", "domain", std::nullopt, std::nullopt},
      {"SIP/2.0 WSS h", false, "", "", {}, {}},
      {"SIP/2.0/WSS", false, "", "", {}, {}},
      {"", false, "", "", {}, {}},
      {"\x01SIP/2.0/WSS h", false, "", "", {}, {}},
  };
  for (const Case& c : cases) {
    const auto d = record(c.value, "Via");
    ASSERT_EQ(d != nullptr, c.matched) << c.value;
    if (!d) continue;
    // value_or makes a missing host equal to an empty one, so this line alone would not tell the
    // two apart; the matching rows all expect non-empty text.
    EXPECT_EQ(d->host.value_or(QString()), c.host) << c.value;
    EXPECT_EQ(d->host_type.value_or(QString()), c.hostType) << c.value;
    EXPECT_EQ(d->port, c.port) << c.value;
    EXPECT_EQ(d->branch, c.branch) << c.value;
    EXPECT_EQ(*d->protocol, S("SIP"));
  }
  const auto params = record("SIP/2.0/WSS h;rport;x=1", "Via");
  // Parameters map a name to an optional value. The first dereference reaches the entry and the
  // second its value, so rport is present without a value while x holds "1". The entry must exist
  // for either to be valid.
  EXPECT_EQ(params->params->find(S("rport"))->has_value(), false);
  EXPECT_EQ(**params->params->find(S("x")), S("1"));
  EXPECT_EQ(*record("sip/2.0/wss h", "Via")->protocol, S("SIP"));
  // The message is compared in full. Its expected items stand in character-code order without
  // repeats, so changing what can start a Via value, or how the items are sorted, changes this
  // string.
  EXPECT_EQ(runRule("", "Via").error(), S("Expected !, %, ', *, +, -, ., SIP, _, `, alphanum, ~ but found end of file"));
}

TEST(ViaHeader, TheTopmostViaParmKeysTheTransaction) {
  const auto d = record("SIP/2.0/WSS a;branch=z9hG4bK1, SIP/2.0/UDP 192.0.2.1;branch=z9hG4bK2", "Via");
  ASSERT_TRUE(d);
  // With two entries, the branch stays that of the first one while the host ends up as that of the
  // last. Code that reads both from one record must not assume they describe the same entry.
  EXPECT_EQ(*d->branch, S("z9hG4bK1"));
  EXPECT_EQ(*d->host, S("192.0.2.1"));
  // A first entry without a branch leaves the field unset; the branch of the second entry is not
  // borrowed.
  const auto noBranch = record("SIP/2.0/WSS a, SIP/2.0/UDP b;branch=z9hG4bK2", "Via");
  EXPECT_FALSE(noBranch->branch.has_value());
}

TEST(NumericHeaders, ValuesAndFailures) {
  const auto cseq = record("1 INVITE", "CSeq");
  ASSERT_TRUE(cseq);
  EXPECT_EQ(*cseq->cseq, 1);
  EXPECT_EQ(*cseq->method_text, S("INVITE"));
  EXPECT_EQ(record("314 invite", "CSeq")->method(), sip::SipMethod::INVITE);
  EXPECT_EQ(*record("1 \tINVITE", "CSeq")->method_text, S("INVITE"));
  EXPECT_EQ(*record("1 INVITEX", "CSeq")->method_text, S("INVITEX"));
  EXPECT_FALSE(record("1 INVITEX", "CSeq")->method());
  // Twenty nines exceed the qint64 maximum of 9223372036854775807. The parse still succeeds and
  // the number becomes 0, so a 0 here can mean overflow as well as a literal zero.
  EXPECT_EQ(*record("99999999999999999999 BYE", "CSeq")->cseq, 0);
  // Blanks or tabs must separate number and method; without them there is no match.
  EXPECT_FALSE(record("1INVITE", "CSeq"));
  struct Num {
    const char* text;
    const char* rule;
    // nullopt means that the parse must fail.
    std::optional<qint64> value;
  };
  // Only the leading digits are read, so "12abc" gives 12, and leading zeros do not change the
  // base: "0070" is 70. A sign, a letter or empty text at the start fails.
  const Num nums[] = {{"0", "Content_Length", 0},    {"12abc", "Content_Length", 12}, {"", "Content_Length", {}},
                      {"-1", "Content_Length", {}},  {"70", "Max_Forwards", 70},      {"0070", "Max_Forwards", 70},
                      {"3600", "Expires", 3600},     {"90", "Min_Expires", 90},       {"x", "Expires", {}}};
  for (const Num& n : nums) {
    // Calls the grammar directly because these rules give an Int, for which record() would return
    // nullptr.
    const Value v = Grammar::parseUtf8(QByteArray(n.text), QString::fromLatin1(n.rule));
    if (n.value) {
      EXPECT_EQ(v.toInt(), *n.value) << n.text;
      EXPECT_EQ(v.kind(), Value::Kind::Int);
    } else {
      EXPECT_TRUE(v.isFailure()) << n.text;
    }
  }
  EXPECT_EQ(Grammar::parse(S("a84b4c76e66710@pc33.example.com"), S("Call_ID")).toText(),
            S("a84b4c76e66710@pc33.example.com"));
  // The part from "@" on is optional. With nothing after the sign, it is left unread and the parse
  // still succeeds with "abc".
  EXPECT_EQ(Grammar::parse(S("abc@"), S("Call_ID")).toText(), S("abc"));
}

TEST(ContentHeaders, TypesEncodingsDispositions) {
  struct Case {
    const char* text;
    std::optional<QString> value;
  };
  // The value is the matched source text, with its case, blanks and quotes kept. A parameter
  // lacking "=value" is not part of the match, so "text/plain;charset" gives "text/plain". The
  // textual and videos rows check that a type which merely begins with a well-known word is read
  // whole.
  const Case types[] = {
      {"application/sdp", S("application/sdp")},
      {"Application/SDP", S("Application/SDP")},
      {"message/sipfrag;version=2.0", S("message/sipfrag;version=2.0")},
      {"text / plain ; charset = \"utf-8\"", S("text / plain ; charset = \"utf-8\"")},
      {"text/plain;charset", S("text/plain")},
      {"textual/plain", S("textual/plain")},
      {"videos/x", S("videos/x")},
      {"text", std::nullopt},
      {"text/", std::nullopt},
  };
  for (const Case& c : types) {
    const Value v = Grammar::parseUtf8(QByteArray(c.text), S("Content_Type"));
    if (c.value) EXPECT_EQ(v.toText(), *c.value) << c.text;
    else EXPECT_TRUE(v.isFailure()) << c.text;
  }
  const auto disp = runRule("session;handling=required;x=1", "Content_Disposition");
  ASSERT_TRUE(disp.matched);
  EXPECT_EQ(disp.value.list()[0].toText(), S("session"));
  // The path follows the match tree: [1] is the run of parameters, [0] its first repetition, [1]
  // the parameter after its separator, and [2] the value after name and "=". Adding or removing an
  // element in the grammar sequence shifts these indexes.
  EXPECT_EQ(disp.value.list()[1].list()[0].list()[1].list()[2].toText(), S("required"));
  // The same parse also fills a flat record through data(), where a parameter is found by name
  // instead of by position.
  EXPECT_EQ(**disp.data().params->find(S("x")), S("1"));
  // The words render and optional come back in lower case whatever was sent, unlike content types,
  // which keep their spelling.
  const auto render = runRule("Render;Handling=Optional", "Content_Disposition");
  EXPECT_EQ(render.value.list()[0].toText(), S("render"));
  EXPECT_EQ(render.value.list()[1].list()[0].list()[1].list()[2].toText(), S("optional"));
  const auto enc = runRule("gzip, deflate", "Content_Encoding");
  EXPECT_EQ(enc.value.list()[0].toText(), S("gzip"));
  // The first coding stands apart from the rest, so two codings leave one repetition, itself a
  // pair of separator and coding.
  ASSERT_EQ(enc.value.list()[1].list().size(), 1u);
  EXPECT_EQ(enc.value.list()[1].list()[0].list()[1].toText(), S("deflate"));
}

TEST(FromToHeaders, NameAddrValues) {
  struct Case {
    const char* text;
    QString printed;  // empty: the parse fails
  };
  // In the bare form, parameters after ";" belong to the header and not to the URI, which is why
  // the printed form closes the bracket before them. Names are lowered, a repeated name keeps its
  // last value, and output order is not input order: "tag=x;foo" prints as ";foo;tag=x". Quoted
  // values keep their quotes, and text after a complete value is ignored.
  const Case cases[] = {
      {"\"Alice\" <sip:alice@pbx>;tag=1928301774", "\"Alice\" <sip:alice@pbx>;tag=1928301774"},
      {"sip:alice@pbx;tag=abc", "<sip:alice@pbx>;tag=abc"},
      {"sip:alice@pbx;transport=tcp", "<sip:alice@pbx>;transport=tcp"},
      {"SIP:alice@pbx;tag=abc", "<sip:alice@pbx>;tag=abc"},
      {"<sip:alice@pbx>;tag=x;foo", "<sip:alice@pbx>;foo;tag=x"},
      {"<sip:a@pbx>;TAG=x", "<sip:a@pbx>;tag=x"},
      {"<sip:a@pbx>;tag=x;tag=y", "<sip:a@pbx>;tag=y"},
      {"<sip:a@pbx>;tag", "<sip:a@pbx>;tag"},
      {"<sip:a@pbx>;foo=\"a b\"", "<sip:a@pbx>;foo=\"a b\""},
      {"<sip:a@pbx>;maddr=[2001:db8::1]", "<sip:a@pbx>;maddr=[2001:db8::1]"},
      {"<sip:a@pbx> trailing words", "<sip:a@pbx>"},
      // Any absolute URI (RFC 3261 25.1 addr-spec), in angle brackets or bare; a bare
      // one ends at ",", ";" or "?" (20.10), so what follows is the header's.
      {"<tel:+123>", "<tel:+123>"},
      {"<TEL:+123>;tag=1", "<tel:+123>;tag=1"},
      {"tel:+123;tag=1", "<tel:+123>;tag=1"},
      {"tel:+1-212-555-0100", "<tel:+1-212-555-0100>"},
      {"urn:service:sos;tag=9", "<urn:service:sos>;tag=9"},
      {"http://example.com/a/b;tag=2", "<http://example.com/a/b>;tag=2"},
      {"tel:", ""},
      {"tel+123", ""},
  };
  for (const Case& c : cases) {
    // Both rules must give the same result for each text.
    for (const char* rule : {"From", "To"}) {
      const Value v = Grammar::parseUtf8(QByteArray(c.text), QString::fromLatin1(rule));
      if (c.printed.isEmpty()) {
        EXPECT_TRUE(v.isFailure()) << c.text;
        // A failure holds no name-addr, so the row must end before nameAddr() is called.
        continue;
      }
      ASSERT_EQ(v.kind(), Value::Kind::NameAddr) << c.text;
      EXPECT_EQ(v.nameAddr().toString(), c.printed) << c.text;
    }
  }
  // A folded line inside a quoted display name is legal on the wire.
  const Value folded = Grammar::parse(S("\"Alice\r\n Smith\" <sip:a@pbx>;tag=1"), S("From"));
  ASSERT_EQ(folded.kind(), Value::Kind::NameAddr);
  // The line break and the blank after it stay in the display name; they are not folded into one
  // space.
  EXPECT_EQ(*folded.nameAddr().displayName(), S("Alice\r\n Smith"));
  const auto branch = runRule("<sip:a@pbx>;Branch=z9hG4bK1", "From");
  // The branch field is filled for this header too, and its parameter name is matched without
  // regard to case.
  EXPECT_EQ(*branch.data().branch, S("z9hG4bK1"));
  // The printed form alone could hide where transport went; an empty URI parameter list proves
  // that it was given to the header.
  EXPECT_EQ(Grammar::parse(S("sip:alice@pbx;transport=tcp"), S("To")).nameAddr().uri().params().size(), 0);
}

TEST(ContactHeader, BareAbsoluteUrisEndAtTheirSeparators) {
  const Value v = Grammar::parse(S("tel:+15550100;expires=60, <sip:b@h>"), S("Contact"));
  ASSERT_EQ(v.kind(), Value::Kind::MultiHeader);
  const auto& e = v.multiHeader();
  ASSERT_EQ(e.size(), 2u);
  // raw is the entry's source text, parameters included but without the separating comma, whereas
  // the parsed URI below leaves the parameters out.
  EXPECT_EQ(e[0].raw, S("tel:+15550100;expires=60"));
  ASSERT_TRUE(e[0].parsed);
  EXPECT_EQ(e[0].parsed->uri().toString(), S("tel:+15550100"));
  EXPECT_EQ(e[0].parsed->getParam(S("expires")), S("60"));
  EXPECT_EQ(e[1].parsed->toString(), S("<sip:b@h>"));
  // A question mark ends the URI too: read whole, the value is not one.
  EXPECT_TRUE(Grammar::parseWhole(S("tel:+1?x=1"), S("To")).isFailure());
}

TEST(ContactHeader, EntriesRawTextAndParameters) {
  const Value two = Grammar::parse(S("<sip:a@h>;expires=60 , \"B\" <sip:b@h>;expires=30"), S("Contact"));
  ASSERT_EQ(two.kind(), Value::Kind::MultiHeader);
  const auto& e = two.multiHeader();
  ASSERT_EQ(e.size(), 2u);
  // The blank before the comma is not in raw when a parameter comes last. The spaced case below
  // differs: directly after a closing bracket, the two blanks before the comma are kept.
  EXPECT_EQ(e[0].raw, S("<sip:a@h>;expires=60"));
  EXPECT_EQ(e[0].parsed->toString(), S("<sip:a@h>;expires=60"));
  EXPECT_FALSE(e[0].parsed->displayName());
  EXPECT_EQ(e[1].parsed->toString(), S("\"B\" <sip:b@h>;expires=30"));

  const Value spaced = Grammar::parse(S("<sip:a@h>  , <sip:b@h>"), S("Contact"));
  EXPECT_EQ(spaced.multiHeader()[0].raw, S("<sip:a@h>  "));
  EXPECT_EQ(spaced.multiHeader()[1].raw, S("<sip:b@h>"));

  // A star is a successful parse with an empty entry list, so callers must tell it from a failure
  // by kind and must not index [0]. Blanks around it and text after it do not change that.
  for (const char* star : {"*", " * ", "*;x"}) {
    const Value v = Grammar::parseUtf8(QByteArray(star), S("Contact"));
    ASSERT_EQ(v.kind(), Value::Kind::MultiHeader) << star;
    EXPECT_TRUE(v.multiHeader().empty());
  }
  struct Q {
    const char* param;
    const char* printed;
  };
  // Values are rewritten, not echoed. q is printed as a number, so "0" becomes 0.0 and "0.500"
  // becomes 0.5, yet "1" stays 1. An expires of 25 digits does not fit and becomes 0, while "abc"
  // is kept as text.
  for (const Q& q : {Q{"q=0.5", ";q=0.5"}, Q{"q=0", ";q=0.0"}, Q{"q=0.500", ";q=0.5"}, Q{"Q=0.5", ";q=0.5"},
                     Q{"q=1", ";q=1"}, Q{"expires=3600", ";expires=3600"},
                     Q{"expires=1234567890123456789012345", ";expires=0"}, Q{"expires=abc", ";expires=abc"},
                     Q{"+sip.instance=\"<urn:uuid:x>\"", ";+sip.instance=\"<urn:uuid:x>\""}}) {
    const Value v = Grammar::parse(S("<sip:a@h>;") + S(q.param), S("Contact"));
    EXPECT_EQ(v.multiHeader()[0].parsed->toString(), S("<sip:a@h>") + S(q.printed)) << q.param;
  }
  // Parameters stay with the entry they follow; the first entry gains nothing from the second.
  const Value second = Grammar::parse(S("<sip:a@h>, <sip:b@h>;q=0.1;expires=5"), S("Contact"));
  EXPECT_EQ(second.multiHeader()[1].parsed->toString(), S("<sip:b@h>;q=0.1;expires=5"));
  const Value bare = Grammar::parse(S("sip:a@h;expires=60"), S("Contact"));
  EXPECT_EQ(bare.multiHeader()[0].parsed->toString(), S("<sip:a@h>;expires=60"));
  // Parameters and headers inside the brackets must not stop the list from going on to the next
  // entry.
  const Value headers = Grammar::parse(S("<sip:a@h;p=1?X=1>, <sip:b@h>"), S("Contact"));
  EXPECT_EQ(headers.multiHeader()[1].parsed->uri().toString(), S("sip:b@h"));
  const Value junk = Grammar::parse(S("<sip:a@h>, nonsense"), S("Contact"));
  // A bad entry after a comma ends the list but keeps what was read before it, so success does not
  // mean that the whole text was used. A bad first entry, as below, fails outright.
  EXPECT_EQ(junk.multiHeader().size(), 1u);
  EXPECT_TRUE(Grammar::parse(S("nonsense"), S("Contact")).isFailure());
}

TEST(RouteHeaders, RecordRouteEntriesAndNameAddrHeader) {
  const Value rr = Grammar::parse(S("<sip:p1.example.com;lr>;foo=bar, \"P2\" <sip:p2.example.com;lr>"),
                                  S("Record_Route"));
  ASSERT_EQ(rr.multiHeader().size(), 2u);
  // lr stands inside the brackets and belongs to the URI, while foo stands outside and belongs to
  // the entry.
  EXPECT_EQ(rr.multiHeader()[0].parsed->toString(), S("<sip:p1.example.com;lr>;foo=bar"));
  EXPECT_EQ(rr.multiHeader()[1].parsed->toString(), S("\"P2\" <sip:p2.example.com;lr>"));
  EXPECT_EQ(rr.multiHeader()[0].raw, S("<sip:p1.example.com;lr>;foo=bar"));
  // Unlike Contact, this rule does not take a bare URI, even a valid one.
  EXPECT_TRUE(Grammar::parse(S("sip:p1.example.com;lr"), S("Record_Route")).isFailure());
  EXPECT_EQ(Grammar::parse(S("<sip:a@h>, junk"), S("Record_Route")).multiHeader().size(), 1u);
  EXPECT_FALSE(Grammar::parse(S("<sip:a@h;lr>, <sip:b@h>"), S("Route")).isFailure());
  const Value nah = Grammar::parse(S("Alice \"B\" <sip:a@h>;expires=10"), S("Name_Addr_Header"));
  ASSERT_EQ(nah.kind(), Value::Kind::NameAddr);
  // The unquoted word before the quoted name is accepted but dropped, so printing does not give
  // back the input.
  EXPECT_EQ(nah.nameAddr().toString(), S("\"B\" <sip:a@h>;expires=10"));
  EXPECT_TRUE(Grammar::parse(S("sip:a@h"), S("Name_Addr_Header")).isFailure());
}

TEST(TransferHeaders, ReferToAndReplaces) {
  const Value refer = Grammar::parse(S("<sip:bob@h?Replaces=abc%40h%3Bto-tag%3D1>"), S("Refer_To"));
  ASSERT_EQ(refer.kind(), Value::Kind::NameAddr);
  // Held unescaped (once), escaped again when written.
  EXPECT_EQ(refer.nameAddr().uri().getHeader(S("replaces")), QStringList{S("abc@h;to-tag=1")});
  // The lookup above used a lower-case name, yet the written URI keeps the original "Replaces".
  // Escaping "@", ";" and "=" again gives the input text back, where a second escape would turn
  // %40 into %2540.
  EXPECT_EQ(refer.nameAddr().uri().toString(), S("sip:bob@h?Replaces=abc%40h%3Bto-tag%3D1"));
  const Value bare = Grammar::parse(S("sip:bob@h;method=INVITE"), S("Refer_To"));
  // Without brackets, method goes to the header and not to the URI, so code looking for it must
  // check the header's parameters.
  EXPECT_EQ(bare.nameAddr().toString(), S("<sip:bob@h>;method=INVITE"));
  EXPECT_EQ(Grammar::parse(S("<tel:+1>"), S("Refer_To")).nameAddr().uri().toString(), S("tel:+1"));

  const auto r = record("abc@h;to-tag=a;from-tag=b", "Replaces");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->call_id(), S("abc@h"));
  EXPECT_EQ(*r->to_tag, S("a"));
  EXPECT_EQ(*r->from_tag, S("b"));
  // The tags are found by name, so their order and a flag after them do not matter.
  const auto swapped = record("abc@h;from-tag=b;to-tag=a;early-only", "Replaces");
  EXPECT_EQ(*swapped->to_tag, S("a"));
  EXPECT_EQ(*swapped->from_tag, S("b"));
  const auto mixed = record("abc;To-Tag=a", "Replaces");
  // Only the lower-case spelling fills the to_tag field. "To-Tag" still parses, but lands in
  // params under its lowered name.
  EXPECT_FALSE(mixed->to_tag);
  EXPECT_EQ(**mixed->params->find(S("to-tag")), S("a"));
  EXPECT_FALSE(mixed->from_tag);
  EXPECT_FALSE(record(";to-tag=a", "Replaces"));
  // A record without a call ID throws from call_id(), whereas an absent tag is just an empty
  // optional.
  EXPECT_THROW(record("SIP/2.0 200 OK", "Status_Line")->call_id(), std::logic_error);
}

TEST(OptionHeaders, SupportedRequireSubjectExtensionBody) {
  // Empty text is a success without a value here, which isNone reports; Require fails on the same
  // input. Testing only isFailure would miss the difference.
  EXPECT_TRUE(Grammar::parse(QString(), S("Supported")).isNone());
  const Value three = Grammar::parse(S("100rel , timer,  path"), S("Supported"));
  EXPECT_EQ(three.list()[0].toText(), S("100rel"));
  // The first tag stands apart, so three tags leave two repetitions, and a single one, as for
  // Require below, leaves none.
  EXPECT_EQ(three.list()[1].list().size(), 2u);
  EXPECT_TRUE(Grammar::parse(QString(), S("Require")).isFailure());
  EXPECT_EQ(Grammar::parse(S("timer"), S("Require")).list()[1].list().size(), 0u);
  // Blanks at the end are dropped, but the double blank between the words is kept.
  EXPECT_EQ(Grammar::parse(S("two  words  "), S("Subject")).toText(), S("two  words"));
  EXPECT_TRUE(Grammar::parse(QString(), S("Subject")).isNone());
  const Value ext = Grammar::parse(S("X-Foo : a\r\n b"), S("extension_header"));
  ASSERT_EQ(ext.list().size(), 3u);
  EXPECT_EQ(ext.list()[0].toText(), S("X-Foo"));
  // The value is split into "a", the fold and "b". The fold counts as one element and reads as a
  // single space, although it was CR, LF and a blank in the input.
  EXPECT_EQ(ext.list()[2].list().size(), 3u);
  EXPECT_EQ(ext.list()[2].list()[1].toText(), S(" "));
  // In a body the line break has no special meaning: "a", CR, LF and "b" are four elements.
  EXPECT_EQ(Grammar::parse(S("a\r\nb"), S("message_body")).list().size(), 4u);
}

TEST(AuthenticateHeaders, DigestAndOtherChallenges) {
  const auto d = record("Digest realm=\"pbx.example.com\", nonce=\"ab\\\"c\", opaque=\"xyz\", qop=\"auth,auth-int\", "
                        "algorithm=MD5",
                        "WWW_Authenticate");
  ASSERT_TRUE(d);
  EXPECT_EQ(*d->realm, S("pbx.example.com"));
  // The escaping backslash is removed, so the five characters between the quotes become four.
  EXPECT_EQ(*d->nonce, S("ab\"c"));
  EXPECT_EQ(*d->opaque, S("xyz"));
  EXPECT_EQ(d->qop, (QStringList{S("auth"), S("auth-int")}));
  EXPECT_EQ(*d->algorithm, S("MD5"));
  EXPECT_FALSE(d->stale);
  // Parameters that have a field of their own are not repeated in auth_params.
  EXPECT_TRUE(d->auth_params.isEmpty());

  const auto noQop = record("DIGEST REALM=\"r\", Nonce=\"n\"", "Proxy_Authenticate");
  ASSERT_TRUE(noQop);
  EXPECT_EQ(*noQop->realm, S("r"));
  EXPECT_TRUE(noQop->qop.isEmpty());
  EXPECT_FALSE(noQop->algorithm);

  struct Alg {
    const char* param;
    QString algorithm;
  };
  // An algorithm is stored in upper case and without quotes, so md5 and "MD5" compare equal
  // afterwards.
  for (const Alg& a : {Alg{"algorithm=md5", "MD5"}, Alg{"algorithm=\"MD5\"", "MD5"},
                       Alg{"algorithm=MD5-sess", "MD5-SESS"}, Alg{"algorithm=sha-256", "SHA-256"}}) {
    const auto r = record((std::string("Digest ") + a.param + ", realm=\"r\"").c_str(), "WWW_Authenticate");
    EXPECT_EQ(*r->algorithm, a.algorithm) << a.param;
    EXPECT_EQ(*r->realm, S("r")) << a.param;
  }
  EXPECT_TRUE(*record("Digest stale=TRUE", "WWW_Authenticate")->stale);
  // stale has three states: unset when absent, true, and false for another word such as no. The
  // dereference tests the value, not its presence.
  EXPECT_FALSE(*record("Digest stale=no", "WWW_Authenticate")->stale);
  const auto quotedStale = record("Digest stale=\"true\"", "WWW_Authenticate");
  // A quoted value does not fill the field, even when it says true. It is kept among the generic
  // parameters instead.
  EXPECT_FALSE(quotedStale->stale);
  EXPECT_EQ(**quotedStale->auth_params.find(S("stale")), S("true"));
  const auto spaced = record("Digest qop=\"auth, auth-int\"", "WWW_Authenticate");
  // A blank after the comma breaks the list form: only the first item reaches qop, while the
  // complete text is kept in auth_params. Without the blank, as in the first challenge, both items
  // are split out.
  EXPECT_EQ(spaced->qop, QStringList{S("auth")});
  EXPECT_EQ(**spaced->auth_params.find(S("qop")), S("auth, auth-int"));
  // Repeated qop parameters add up in order and are lowered, whereas a repeated realm, further
  // down, keeps only its last value.
  EXPECT_EQ(record("Digest qop=\"Auth-Int\", qop=\"auth\"", "WWW_Authenticate")->qop,
            (QStringList{S("auth-int"), S("auth")}));
  EXPECT_TRUE(record("Digest domain=\"sip:a.example.com /b\", realm=\"r\"", "WWW_Authenticate")->realm);
  const auto charset = record("Digest charset=UTF-8, realm=\"a\", realm=\"b\"", "WWW_Authenticate");
  EXPECT_EQ(**charset->auth_params.find(S("charset")), S("UTF-8"));
  EXPECT_EQ(*charset->realm, S("b"));
  // Without a comma, reading stops after the first parameter and the parse still succeeds with
  // what it has.
  EXPECT_EQ(*record("Digest realm=\"a\" nonce=\"n\"", "WWW_Authenticate")->realm, S("a"));
  const auto basic = record("Basic realm=\"r\"", "WWW_Authenticate");
  // The realm field is filled for Digest only; for another scheme the same parameter is found in
  // auth_params.
  EXPECT_FALSE(basic->realm);
  EXPECT_EQ(**basic->auth_params.find(S("realm")), S("r"));
  EXPECT_FALSE(record("Digest", "WWW_Authenticate"));
  EXPECT_FALSE(record("Digest ,realm=\"r\"", "WWW_Authenticate"));
}

TEST(SessionAndEventHeaders, SessionExpiresEventSubscriptionStateReason) {
  const auto se = record("1800;refresher=uac", "Session_Expires");
  EXPECT_EQ(*se->expires, 1800);
  EXPECT_EQ(*se->refresher, S("uac"));
  // Blanks around ";" and "=" are allowed and the value is lowered. A blank before the number,
  // tested below, is not.
  EXPECT_EQ(*record("90 ; Refresher = UAS", "Session_Expires")->refresher, S("uas"));
  const auto foo = record("0090;refresher=foo;X", "Session_Expires");
  EXPECT_EQ(*foo->expires, 90);
  // A word other than uac or uas, such as foo, leaves the field unset but is kept as an ordinary
  // parameter.
  EXPECT_FALSE(foo->refresher);
  EXPECT_EQ(**foo->params->find(S("refresher")), S("foo"));
  EXPECT_TRUE(foo->params->contains(S("x")));
  EXPECT_FALSE(record(" 90", "Session_Expires"));

  const auto ev = record("REFER;ID=5", "Event");
  EXPECT_EQ(*ev->event, S("refer"));
  EXPECT_EQ(**ev->params->find(S("id")), S("5"));
  EXPECT_EQ(*record("presence.winfo", "Event")->event, S("presence.winfo"));
  EXPECT_FALSE(record(".x", "Event"));
  const Value allow = Grammar::parse(S("talk, Hold, refer"), S("Allow_Events"));
  // [1] holds the events after the first, [0] the first of those, and the last [1] skips its
  // separator. Event names are lowered, so Hold reads as hold.
  EXPECT_EQ(allow.list()[1].list()[0].list()[1].toText(), S("hold"));

  const auto ss = record("active;expires=3600", "Subscription_State");
  EXPECT_EQ(*ss->state, S("active"));
  EXPECT_EQ(*ss->expires, 3600);
  // The state keeps its spelling, unlike an event name, so comparing it with "active" needs a
  // comparison that ignores case.
  EXPECT_EQ(*record("Active", "Subscription_State")->state, S("Active"));
  const auto term = record("terminated;reason=noresource", "Subscription_State");
  EXPECT_TRUE(term->params->isEmpty());
  EXPECT_EQ(**record("pending;retry-after=30", "Subscription_State")->params->find(S("retry-after")), S("30"));
  EXPECT_TRUE(record("pending;retry_after=30", "Subscription_State")->params->isEmpty());
  const auto abc = record("active;expires=abc", "Subscription_State");
  // expires fills its field only when it is a number; other text is kept under the same name in
  // params.
  EXPECT_FALSE(abc->expires);
  EXPECT_EQ(**abc->params->find(S("expires")), S("abc"));
  EXPECT_EQ(*record("waiting;reason=whatever", "Subscription_State")->state, S("waiting"));

  const auto reason = record("SIP;cause=200;text=\"Call completed \\\"elsewhere\\\"\"", "Reason");
  EXPECT_EQ(*reason->protocol, S("sip"));
  // The outer quotes are removed but the backslashes before the inner ones stay, unlike in a
  // Digest nonce, so a reader that shows this text still has to unescape it.
  EXPECT_EQ(*reason->text, S("Call completed \\\"elsewhere\\\""));
  // The one entry is text, present without a value because its content is in the text field. A
  // numeric cause is not listed here.
  EXPECT_EQ(reason->params->size(), 1);
  EXPECT_FALSE(reason->params->find(S("text"))->has_value());
  const auto q850 = record("Q.850;cause=16", "Reason");
  EXPECT_EQ(*q850->protocol, S("q.850"));
  EXPECT_TRUE(q850->params->isEmpty());
  const auto plain = record("SIP;text=abc;cause=abc;Foo", "Reason");
  // Only a quoted text fills the field. The bare word, like the non-numeric cause, goes to params
  // with its value.
  EXPECT_FALSE(plain->text);
  EXPECT_EQ(**plain->params->find(S("text")), S("abc"));
  EXPECT_EQ(**plain->params->find(S("cause")), S("abc"));
  EXPECT_TRUE(plain->params->contains(S("foo")));
  // With several reasons, the protocol is that of the first.
  EXPECT_EQ(*record("SIP;cause=1, Q.850;cause=2", "Reason")->protocol, S("sip"));
  EXPECT_FALSE(record(";cause=1", "Reason"));
  EXPECT_FALSE(record("\"x\"", "Reason"));
}
