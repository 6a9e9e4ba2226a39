// Received messages: the parser's header table, the body rules, the replies'
// wire text and the sanity checks with their stateless answers.

#include "sip/parser.h"
#include "sip/sanity_check.h"
#include "sip/sip_message.h"

#include "core/time/virtual_clock.h"
#include "qstring_printer.h"
#include "sip/exceptions.h"
#include "sip_test_ua.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Checks how received SIP text becomes a message object, which texts are refused, and what is sent
// back. Text typed with LF line ends is turned into CRLF and parsed, either to a message or, where
// the verdict matters, to a result with an error and an answer code. The reply and sanity tests
// share a fixture whose user agent sends over a fake socket, and expected wire text is compared
// with the socket's record. A request needs its transport set before it is answered, and taking
// the recorded texts empties the record, which separates one step's output from the next.
QString crlf(const char* text) { return QString::fromUtf8(text).replace(QLatin1String("\n"), QLatin1String("\r\n")); }

// Null comes back both when the parser refuses the text and when the text is a response, because
// the cast then fails, so one ASSERT_TRUE on the result covers both.
std::shared_ptr<sip::IncomingRequest> request(const QString& text, const sip::UserAgentView* ua = nullptr) {
  return std::dynamic_pointer_cast<sip::IncomingRequest>(sip::parser::parseMessage(text, ua));
}
std::shared_ptr<sip::IncomingResponse> response(const QString& text) {
  return std::dynamic_pointer_cast<sip::IncomingResponse>(sip::parser::parseMessage(text, nullptr));
}

// As Kamailio sends them to a WebSocket client.
const char* const kChallenge =
    "SIP/2.0 401 Unauthorized\n"
    "Via: SIP/2.0/WSS h1x2y3z4w5v6.invalid;rport=52114;received=127.0.0.1;branch=z9hG4bK1804289383\n"
    "To: <sip:alice@example.com>;tag=b27e1a1d33761e85846fc98f5f3a7e58.0b1c\n"
    "From: <sip:alice@example.com>;tag=ft7a9b2c4d\n"
    "Call-ID: k7q2pabcdefghij12345\n"
    "CSeq: 4711 REGISTER\n"
    "WWW-Authenticate: Digest realm=\"example.com\", nonce=\"ZB3Vr2QdOYP5mR1q0Hd3Bq1dbs5L0tOJ\", qop=\"auth\"\n"
    "Server: kamailio (5.6.3 (x86_64/linux))\n"
    "Content-Length: 0\n"
    "\n";

// Three Contact values in two header lines: the first line holds two, split at the comma, and the
// second holds one. The quoted parameter of the first value has angle brackets inside, which must
// not be taken for those of an address.
const char* const kRegistered =
    "SIP/2.0 200 OK\n"
    "Via: SIP/2.0/WSS h1x2y3z4w5v6.invalid;rport=52114;received=127.0.0.1;branch=z9hG4bK1957747793\n"
    "To: <sip:alice@example.com>;tag=b27e1a1d33761e85846fc98f5f3a7e58.4d2a\n"
    "From: <sip:alice@example.com>;tag=ft7a9b2c4d\n"
    "Call-ID: k7q2pabcdefghij12345\n"
    "CSeq: 4712 REGISTER\n"
    "Contact: <sip:alice@h1x2y3z4w5v6.invalid;transport=ws>;expires=300;+sip.instance=\"<urn:uuid:0d9f9c3e-1b6e-4d8a-9a51-6c0e6d2f4a11>\", "
    "<sip:alice@192.0.2.7:5060>;expires=41\n"
    "Contact: \"Desk\" <sip:alice@desk.example.com>;expires=3600\n"
    "Server: kamailio (5.6.3 (x86_64/linux))\n"
    "Content-Length: 0\n"
    "\n";

// Content-Length 129 counts the seven body lines with CRLF ends, 115 octets of text plus 14 of
// line ends, so it is right only after crlf() has run. If a body line changes, this number must
// follow. The head also has a folded Subject, an Expires that is no number and a header without a
// grammar rule, each read by a test below.
const char* const kInvite =
    "INVITE sip:alice@h1x2y3z4w5v6.invalid;transport=ws SIP/2.0\n"
    "Record-Route: <sip:127.0.0.1:8443;transport=ws;r2=on;lr>\n"
    "Record-Route: <sip:127.0.0.1;r2=on;lr>\n"
    "Via: SIP/2.0/WSS 127.0.0.1:8443;branch=z9hG4bKa1b2.0\n"
    "Via: SIP/2.0/UDP 127.0.0.1:5070;received=127.0.0.1;branch=z9hG4bK-99-1-0\n"
    "Via: SIP/2.0/UDP [2001:db8::9]:5080;branch=z9hG4bK-7\n"
    "From: \"Bob\" <sip:bob@example.com>;tag=99SIPpTag001\n"
    "To: <sip:alice@example.com>\n"
    "Call-ID: 1-99@127.0.0.1\n"
    "CSeq: 1 INVITE\n"
    "Contact: <sip:bob@127.0.0.1:5070>\n"
    "Max-Forwards: 69\n"
    "Subject: Performance\n"
    " Test\n"
    "Expires: soon\n"
    "X-Unknown-Thing: kept\n"
    "Content-Type: application/sdp\n"
    "Content-Length: 129\n"
    "\n"
    "v=0\n"
    "o=user1 53655765 2353687637 IN IP4 127.0.0.1\n"
    "s=-\n"
    "c=IN IP4 127.0.0.1\n"
    "t=0 0\n"
    "m=audio 6000 RTP/AVP 0\n"
    "a=rtpmap:0 PCMU/8000\n";

TEST(MessageParser, ResponsesCarryTheirStatusMethodAndHeaders) {
  const auto challenge = response(crlf(kChallenge));
  ASSERT_TRUE(challenge);
  EXPECT_EQ(challenge->status_code, 401);
  EXPECT_EQ(challenge->reason_phrase, QString("Unauthorized"));
  EXPECT_EQ(challenge->method, sip::SipMethod::REGISTER);
  EXPECT_EQ(challenge->via_branch, QString("z9hG4bK1804289383"));
  EXPECT_EQ(challenge->cseq, 4711);
  EXPECT_EQ(challenge->call_id, QString("k7q2pabcdefghij12345"));
  EXPECT_EQ(challenge->from_tag, QString("ft7a9b2c4d"));
  EXPECT_EQ(challenge->to_tag, QString("b27e1a1d33761e85846fc98f5f3a7e58.0b1c"));
  // Header names are matched without regard to case. The parsed value can be of several kinds, so
  // the kind is asserted before record() is read.
  const auto auth = challenge->parseHeader("www-authenticate");
  ASSERT_TRUE(auth && auth->kind() == sip::grammar::Value::Kind::Record);
  EXPECT_EQ(auth->record()->realm, QString("example.com"));
  EXPECT_EQ(auth->record()->nonce, QString("ZB3Vr2QdOYP5mR1q0Hd3Bq1dbs5L0tOJ"));
  EXPECT_EQ(challenge->getHeader("server"), QString("kamailio (5.6.3 (x86_64/linux))"));
  EXPECT_TRUE(challenge->body.isEmpty());
  // A received message prints as the very text it came from, with spacing and header order
  // unchanged.
  EXPECT_EQ(challenge->toString(), crlf(kChallenge));

  const auto ok = response(crlf(kRegistered));
  ASSERT_TRUE(ok);
  const QStringList contacts = ok->getHeaders("contact");
  ASSERT_EQ(contacts.size(), 3);
  // Values are numbered across header lines in the order received: index 1 ends the first Contact
  // line and index 2 is the second line. The comma and the space after it belong to no value.
  EXPECT_EQ(contacts[1], QString("<sip:alice@192.0.2.7:5060>;expires=41"));
  EXPECT_EQ(contacts[2], QString("\"Desk\" <sip:alice@desk.example.com>;expires=3600"));
  const auto second = ok->parseHeader("contact", 1);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->nameAddr().uri().port, 5060);
  EXPECT_EQ(second->nameAddr().getParam("expires"), QString("41"));
  // A quoted parameter value keeps its quotes, so code that compares instance ids must allow for
  // them.
  EXPECT_EQ(ok->parseHeader("contact", 0)->nameAddr().getParam("+sip.instance"),
            QString("\"<urn:uuid:0d9f9c3e-1b6e-4d8a-9a51-6c0e6d2f4a11>\""));
  // The three values have the indexes 0 to 2; an index past the end gives an empty result and does
  // not throw.
  EXPECT_FALSE(ok->parseHeader("contact", 3));
}

TEST(MessageParser, RequestsKeepEveryViaAndTakeTheBranchOfTheFirst) {
  const auto invite = request(crlf(kInvite));
  ASSERT_TRUE(invite);
  EXPECT_EQ(invite->method, sip::SipMethod::INVITE);
  EXPECT_EQ(invite->ruri->toString(), QString("sip:alice@h1x2y3z4w5v6.invalid;transport=ws"));
  EXPECT_EQ(invite->getHeaders("via").size(), 3);
  // The first Via is that of the nearest hop, and its branch ties the request to a transaction.
  // The two Vias read after it must not overwrite the field.
  EXPECT_EQ(invite->via_branch, QString("z9hG4bKa1b2.0"));
  EXPECT_EQ(invite->getHeaders("record-route").size(), 2);
  EXPECT_EQ(invite->from->displayName(), QString("Bob"));
  EXPECT_FALSE(invite->to_tag);
  // The fold is kept as received, CRLF and space included, so code that displays a Subject gets a
  // line break in it.
  EXPECT_EQ(invite->getHeader("subject"), QString("Performance\r\n Test"));
  EXPECT_TRUE(invite->body.startsWith("v=0\r\n"));
  EXPECT_TRUE(invite->body.endsWith("PCMU/8000\r\n"));
  // Other headers are parsed only on demand; a value that fails then is dropped.
  EXPECT_EQ(invite->getHeader("expires"), QString("soon"));
  // The order of these checks matters: the raw text can be read until parseHeader() tries it,
  // fails and removes the header, after which getHeader() finds nothing.
  EXPECT_FALSE(invite->parseHeader("expires"));
  EXPECT_FALSE(invite->getHeader("expires"));
  EXPECT_TRUE(invite->parseHeader("subject"));
  // A header the grammar has no rule for stays as it came.
  EXPECT_FALSE(invite->parseHeader("x-unknown-thing"));
  EXPECT_EQ(invite->getHeader("x-unknown-thing"), QString("kept"));
}

// Each row adds header lines to one small request and looks at the fields filled from them. None
// of the rows has all the headers a real request must have, and the parser still accepts them; a
// missing CSeq, for one, is caught by the sanity check.
TEST(MessageParser, HeaderTableRows) {
  // The head stops after the Via line, without the blank line that ends the headers, so a row can
  // add its own lines and the loop adds the last CRLF.
  const QString head = crlf("MESSAGE sip:alice@example.com SIP/2.0\nv: SIP/2.0/WSS a.invalid;branch=z9hG4bK1\n");
  struct Case {
    const char* lines;
    std::function<void(const sip::IncomingMessage&)> check;
  };
  const Case cases[] = {
      {"i: abc\nf: <sip:a@h>;tag=1\nt: <sip:b@h>\n",
       [](const sip::IncomingMessage& m) {
         EXPECT_EQ(m.call_id, QString("abc"));
         // The header came under its compact name i and is found under the long one, so callers
         // need not look up both.
         EXPECT_EQ(m.getHeader("Call-ID"), QString("abc"));
         EXPECT_EQ(m.from_tag, QString("1"));
       }},
      {"m: <sip:a@h>, \"B\" <sip:b@h>;q=0.5\n",
       [](const sip::IncomingMessage& m) {
         ASSERT_EQ(m.getHeaders("contact").size(), 2);
         EXPECT_EQ(m.getHeaders("contact")[1], QString("\"B\" <sip:b@h>;q=0.5"));
       }},
      {"CSeq: 7 MESSAGE\n",
       [](const sip::IncomingMessage& m) {
         EXPECT_EQ(m.cseq, 7);
         EXPECT_EQ(m.method, sip::SipMethod::MESSAGE);
       }},
      {"x: 90;refresher=uac\no: refer;id=3\nr: <sip:carol@h>\n",
       [](const sip::IncomingMessage& m) {
         // The value is split: the number 90 and the refresher uac land in separate fields.
         EXPECT_EQ(m.session_expires, 90);
         EXPECT_EQ(m.session_expires_refresher, QString("uac"));
         ASSERT_TRUE(m.event);
         EXPECT_EQ(m.event->event, QString("refer"));
         EXPECT_EQ(m.refer_to->uri().user, QString("carol"));
         EXPECT_FALSE(m.hasReplaces());
       }},
      {"Replaces: abc@h;to-tag=a;from-tag=b\nX-Custom:  v  \n",
       [](const sip::IncomingMessage& m) {
         EXPECT_EQ(m.replaces().call_id(), QString("abc@h"));
         EXPECT_EQ(m.getHeader("x-custom"), QString("v"));
       }},
  };
  for (const Case& c : cases) {
    const auto m = sip::parser::parseMessage(head + crlf(c.lines) + "\r\n", nullptr);
    ASSERT_TRUE(m) << c.lines;
    c.check(*m);
  }
  const auto none = sip::parser::parseMessage(head + "\r\n", nullptr);
  // Without a Replaces header there is no value to hand out, so the accessor throws. Callers
  // should ask hasReplaces() first.
  EXPECT_THROW((void)none->replaces(), std::logic_error);
}

// Apart from the first two texts the start line is good, so the header lines cause the refusal.
// Contact, Via, From, Record-Route, CSeq and Content-Length are parsed on arrival, unlike the
// Expires of the INVITE above, so one bad value refuses the whole message.
TEST(MessageParser, TextsThatAreNotSipMessages) {
  const char* const bad[] = {
      "no line end at all",
      "HELLO\n\n",
      "SIP/2.0 200 OK\nVia: SIP/2.0/WSS a;branch=z9hG4bK1\nno colon here\n\n",
      "SIP/2.0 200 OK\nVia: SIP/2.0/WSS a;branch=z9hG4bK1",
      "SIP/2.0 200 OK\nFrom: nonsense\n\n",
      "SIP/2.0 200 OK\nContact: nonsense\n\n",
      "SIP/2.0 200 OK\nContent-Length: junk\n\n",
      "SIP/2.0 200 OK\nRecord-Route: sip:p1;lr\n\n",
      "SIP/2.0 200 OK\nCSeq: INVITE\n\n",
      "SIP/2.0 200 OK\nVia: garbage\n\n",
  };
  for (const char* text : bad) EXPECT_FALSE(sip::parser::parseMessage(crlf(text), nullptr)) << text;
}

// What RFC 3261 refuses in a received request, and the answer it earns: 400
// or 505 when the request names enough of itself to be answered, none when not.
TEST(MessageParser, StrictWhereRfc3261IsStrict) {
  // A complete header block without start line and blank line. Rows append a header or change one
  // piece of a copy; the copy is needed because QString::replace edits in place. Pieces such as 70
  // and 8 INVITE occur once here, so a replacement touches one header.
  const QString good =
      "Via: SIP/2.0/TCP a.invalid;branch=z9hG4bK1\nFrom: <sip:b@h>;tag=f\nTo: <sip:a@h>\nCall-ID: c1\n"
      "CSeq: 8 INVITE\nMax-Forwards: 70\n";
  struct Case {
    const char* name;
    QString text;  // LF line ends
    // Zero means refused with no message to answer from; a positive number is the status code of
    // the answer.
    int answer;    // -1: accepted
  };
  const QString inv = "INVITE sip:a@h SIP/2.0\n";
  // What is damaged decides the answer. With a first Via or CSeq that cannot be parsed it is 0,
  // while a bad later Via or a doubled header gives 400. Two Expires earn 400, but in the row that
  // also lacks From the answer is 0. The limits are tested at their edge: 2147483647, the largest
  // 31-bit number, passes and one more fails. 18446744073709551617 is two to the 64th plus one,
  // which would wrap round to 1 in a 64-bit counter.
  const Case cases[] = {
      {"plain", inv + good + "\n", -1},
      {"text after CSeq", inv + QString(good).replace("CSeq: 8 INVITE", "CSeq: 8 INVITE garbage") + "\n", 0},
      {"text after Content-Length", inv + good + "Content-Length: 5 x\n\nabcde", 400},
      {"empty Contact parameter", inv + good + "Contact: <sip:b@h>;;expires=1\n\n", 400},
      {"empty Via parameter", inv + QString(good).replace(";branch", ";;branch") + "\n", 0},
      {"headers in a bare Contact URI", inv + good + "Contact: sip:b@h?subject=x\n\n", 400},
      {"two Call-IDs", inv + good + "i: c2\n\n", 400},
      {"two Froms", inv + good + "From: <sip:c@h>;tag=g\n\n", 400},
      {"two Tos", inv + good + "t: <sip:c@h>\n\n", 400},
      {"two Expires", inv + good + "Expires: 1\nExpires: 2\n\n", 400},
      {"two Content-Lengths", inv + good + "Content-Length: 0\nl: 0\n\n", 400},
      {"several Content-Length values", inv + good + "Content-Length: 0, 0\n\n", 400},
      {"another SIP version", "INVITE sip:a@h SIP/3.0\n" + good + "\n", 505},
      {"CSeq number beyond 31 bits", inv + QString(good).replace("CSeq: 8", "CSeq: 2147483648") + "\n", 0},
      {"largest CSeq number", inv + QString(good).replace("CSeq: 8", "CSeq: 2147483647") + "\n", -1},
      {"Max-Forwards beyond 255", inv + QString(good).replace("70", "256") + "\n", 400},
      {"Expires beyond 32 bits", inv + good + "Expires: 4294967296\n\n", 400},
      {"Content-Length overflow", inv + good + "Content-Length: 18446744073709551617\n\n", 400},
      {"CSeq method of another request", inv + QString(good).replace("8 INVITE", "8 BYE") + "\n", 400},
      {"CSeq method in another case", inv + QString(good).replace("8 INVITE", "8 invite") + "\n", 400},
      {"header name that is no token", inv + good + "X Y: z\n\n", 400},
      {"no From", inv + QString(good).replace("From: <sip:b@h>;tag=f\n", "") + "Expires: x\nExpires: y\n\n", 0},
      {"ACK", "ACK sip:a@h SIP/2.0\n" + QString(good).replace("8 INVITE", "8 ACK") + "\n", -1},
      {"a broken sip: URI is not taken for another scheme", inv + good + "Contact: <sip:a@h b>\n\n", 400},
      // The answer goes back along every Via: each must be one.
      {"malformed second Via", inv + good + "Via: SIP/2.0/UDP [broken\n\n", 400},
      {"second Via with no host", inv + good + "v: SIP/2.0/UDP\n\n", 400},
      {"second Via whose sent-by has a user part", inv + good + "Via: SIP/2.0/UDP u@192.0.2.4:5060;branch=z9hG4bK2\n\n",
       400},
      {"malformed second value in a later Via line", inv + good + "Via: SIP/2.0/UDP b.invalid;branch=z9hG4bK2, garbage\n\n",
       400},
      {"valid later Vias", inv + good + "Via: SIP/2.0/UDP 192.0.2.4:5060;received=192.0.2.9;rport=5062;branch=z9hG4bKx, "
                                        "SIP/2.0/TLS [2001:db8::1];branch=z9hG4bKy\n\n", -1},
      // An addr-spec may be any absolute URI (RFC 3261 25.1), bare while it has no ",;?".
      {"bare tel URI in To", inv + QString(good).replace("To: <sip:a@h>", "To: tel:+12125550100") + "\n", -1},
      {"bare absolute URIs in From and Contact",
       inv + QString(good).replace("From: <sip:b@h>;tag=f", "From: urn:service:sos;tag=f") + "m: tel:+1555\n\n", -1},
  };
  for (const Case& c : cases) {
    // parse() returns the verdict with its reason, where parseMessage() gives a message or null.
    // Going through a C string for crlf() works because no row holds a NUL.
    const auto r = sip::parser::parse(crlf(c.text.toUtf8().constData()).toUtf8(), nullptr);
    if (c.answer < 0) {
      EXPECT_TRUE(r.ok()) << c.name << ": " << r.error.toStdString();
      EXPECT_TRUE(r.message) << c.name;
      continue;
    }
    EXPECT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.answer, c.answer) << c.name << ": " << r.error.toStdString();
    // A refused request comes with its message exactly when it can be answered, since the answer
    // needs that message's headers.
    EXPECT_EQ(r.message != nullptr, c.answer != 0) << c.name;
    // An answerable refusal gives null here too, so a receiver that wants to send the 400 or 505
    // has to call parse().
    EXPECT_FALSE(sip::parser::parseMessage(crlf(c.text.toUtf8().constData()), nullptr)) << c.name;
  }
}

// What a received request may carry although we would never send it.
TEST(MessageParser, LiberalWhereRfc3261IsLiberal) {
  const QString head = "Via: SIP/2.0/TCP a.invalid;branch=z9hG4bK1\nCall-ID: c1\nMax-Forwards: 70\n";
  struct Case {
    const char* name;
    QString text;
    std::function<void(const sip::IncomingMessage&)> check;
  };
  const Case cases[] = {
      {"extension method in lower case",
       "invite sip:a@h SIP/2.0\n" + head + "From: <sip:b@h>;tag=f\nTo: <sip:a@h>\nCSeq: 1 invite\n\n",
       [](const sip::IncomingMessage& m) {
         // Method names are case-sensitive, so invite is an extension and not INVITE: the enum
         // field stays empty and the spelling is kept in method_name. The CSeq has the same
         // spelling; beside INVITE it would be refused, as the strict table shows.
         EXPECT_FALSE(m.method);
         EXPECT_EQ(static_cast<const sip::IncomingRequest&>(m).method_name, QString("invite"));
       }},
      {"underscore kept in header names",
       "MESSAGE sip:a@h SIP/2.0\n" + head + "From: <sip:b@h>;tag=f\nTo: <sip:a@h>\nCSeq: 1 MESSAGE\nX_A: 1\nX-A: 2\n\n",
       [](const sip::IncomingMessage& m) {
         // If received names went through headerize(), which makes a hyphen of an underscore, both
         // values would land under X-A. Here X-A gives just the 2.
         EXPECT_EQ(m.getHeaders("X-A"), QStringList{"2"});
         ASSERT_TRUE(m.headers.find("X_A"));
         EXPECT_EQ(m.rawOf(m.headers.find("X_A")->front()), QString("1"));
       }},
      {"display name with an escaped NUL",
       "MESSAGE sip:a@h SIP/2.0\n" + head + "From: \"a\\" + QChar(0) + "b\" <sip:b@h>;tag=f;x=\"c\\" + QChar(0) +
           "\"\nTo: <sip:a@h>\nCSeq: 1 MESSAGE\n\n",
       [](const sip::IncomingMessage& m) {
         ASSERT_TRUE(m.from);
         // The display name is held without its quotes and without the backslash before the NUL,
         // whereas a parameter value is held as written, with both.
         EXPECT_EQ(m.from->displayName(), QString("a") + QChar(0) + "b");
         // Written back, the NUL stays a quoted-pair and the line stays one line.
         EXPECT_EQ(m.from->getParam("x"), QString("\"c\\") + QChar(0) + "\"");
         // The tag is printed last although it was received before x, so the order can differ from
         // the received text.
         EXPECT_EQ(m.from->toString(), QString("\"a\\") + QChar(0) + "b\" <sip:b@h>;x=\"c\\" + QChar(0) + "\";tag=f");
       }},
      {"absolute URIs of other schemes in To, From and Contact",
       "MESSAGE sip:a@h SIP/2.0\n" + head + "From: \"B\" <isbn:0-330-28700-1>;tag=f\nTo: <http://example.com/a?b=c>\n" +
           "Contact: <mailto:a@example.com>;expires=5, <sip:c@h>\nCSeq: 1 MESSAGE\n\n",
       [](const sip::IncomingMessage& m) {
         ASSERT_TRUE(m.from && m.to);
         EXPECT_EQ(m.from->uri().scheme(), QString("isbn"));
         EXPECT_EQ(m.from->uri().toString(), QString("isbn:0-330-28700-1"));
         // For this scheme nothing after the colon is taken apart, so the host is empty and the
         // user missing. Code that needs a host has to look at the scheme first.
         EXPECT_TRUE(m.from->uri().host().isEmpty());
         EXPECT_FALSE(m.from->uri().user);
         EXPECT_EQ(m.from_tag, QString("f"));
         EXPECT_EQ(m.to->toString(), QString("<http://example.com/a?b=c>"));
         // parseHeader() may change the message, because it drops a value that fails to parse; the
         // check gets a const message, hence the cast.
         const auto contact = const_cast<sip::IncomingMessage&>(m).parseHeader("contact", 0);
         ASSERT_TRUE(contact);
         EXPECT_EQ(contact->nameAddr().uri().toString(), QString("mailto:a@example.com"));
         EXPECT_EQ(contact->nameAddr().getParam("expires"), QString("5"));
       }},
      {"quoted tag",
       "MESSAGE sip:a@h SIP/2.0\n" + head + "From: <sip:b@h>;tag=\"q\"\nTo: <sip:a@h>;tag\nCSeq: 1 MESSAGE\n\n",
       [](const sip::IncomingMessage& m) {
         // A tag in quotes keeps them and so differs from a bare q. A tag without a value is
         // present as a parameter but leaves to_tag empty.
         EXPECT_EQ(m.from_tag, QString("\"q\""));
         EXPECT_FALSE(m.to_tag);
         EXPECT_TRUE(m.to->hasParam("tag"));
       }},
      {"lower-case SIP version", "MESSAGE sip:a@h sip/2.0\n" + head +
                                     "From: <sip:b@h>;tag=f\nTo: <sip:a@h>\nCSeq: 1 MESSAGE\n\n",
       [](const sip::IncomingMessage& m) { EXPECT_EQ(m.method, sip::SipMethod::MESSAGE); }},
  };
  for (const Case& c : cases) {
    // crlf() takes a C string and would cut the row with the escaped NUL short at that NUL, so the
    // line ends are replaced in the QString itself.
    const auto r = sip::parser::parse(QString(c.text).replace("\n", "\r\n").toUtf8(), nullptr);
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error.toStdString();
    c.check(*r.message);
  }
}

// The body is octets: exactly Content-Length of them, never decoded when they
// are no UTF-8 text.
TEST(MessageParser, BodyIsKeptAsOctets) {
  const QByteArray head = "MESSAGE sip:a@h SIP/2.0\r\nVia: SIP/2.0/TCP a;branch=z9hG4bK1\r\n";
  // The length is given because the first byte is a NUL, where a C string would end with nothing
  // in it.
  const QByteArray binary("\x00\xff\xfe\x80z", 5);
  // Ten octets follow the blank line, five of binary and the five of the word extra;
  // Content-Length 5 cuts off the second half.
  const auto m = sip::parser::parseMessage(
      head + "Content-Type: application/octet-stream\r\nContent-Length: 5\r\n\r\n" + binary + "extra", nullptr);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->body_bytes, binary);
  EXPECT_TRUE(m->body.isEmpty());
  EXPECT_FALSE(m->body.contains(QChar(0xFFFD)));
  // This body is valid UTF-8, yet its text form stays empty: the parts of a multipart body can
  // each have their own encoding, so body_bytes is the field to read.
  const QByteArray parts = "--b\r\nContent-Type: text/plain\r\n\r\nh\xC3\xA9\r\n--b--\r\n";
  const auto multi = sip::parser::parseMessage(head + "Content-Type: multipart/mixed;boundary=b\r\nContent-Length: " +
                                                   QByteArray::number(parts.size()) + "\r\n\r\n" + parts,
                                               nullptr);
  ASSERT_TRUE(multi);
  EXPECT_EQ(multi->body_bytes, parts);
  EXPECT_TRUE(multi->body.isEmpty());
  // Four characters but five octets, since é takes two, so the length 5 takes the body whole.
  const auto sdp =
      sip::parser::parseMessage(head + "Content-Type: application/sdp\r\nl: 5\r\n\r\nv=0\xC3\xA9", nullptr);
  ASSERT_TRUE(sdp);
  EXPECT_EQ(sdp->body, QString::fromUtf8("v=0\xC3\xA9"));
}

TEST(MessageParser, BodyFollowsContentLengthRules) {
  struct Case {
    const char* headers;
    const char* after;
    const char* body;
  };
  // Without a Content-Length the body is the rest of the text. The last row shows that octets are
  // counted and not characters: é is one character and two octets, so a length of 2 fits it
  // exactly.
  const Case cases[] = {
      {"Content-Length: 3\n", "abcdef", "abc"},
      {"Content-Length: 0\n", "abc", ""},
      {"", "abc", "abc"},
      {"l: 2\n", "\xc3\xa9", "\xc3\xa9"},
  };
  for (const Case& c : cases) {
    const QString text = crlf("SIP/2.0 200 OK\n") + crlf(c.headers) + "\r\n" + QString::fromUtf8(c.after);
    const auto m = sip::parser::parseMessage(text, nullptr);
    ASSERT_TRUE(m) << c.headers;
    EXPECT_EQ(m->body, QString::fromUtf8(c.body)) << c.headers;
  }
}

TEST(MessageParser, FoldedLinesBelongToTheHeaderBefore) {
  const QString text = crlf("SIP/2.0 200 OK\nSubject: one\n\ttwo\nX: y\n\n");
  // The status line has 14 characters and its CRLF two, so Subject begins at 16. The result is the
  // index where that header ends; the CRLF before the tab is passed over, because a line that
  // starts with white space continues the header.
  EXPECT_EQ(sip::parser::getHeader(text, 16), text.indexOf("\r\nX:"));
  // The empty line stands two characters before the end, and -2 says that the headers are over. In
  // the next case -1 says that no line end was found, so callers must tell the two apart.
  EXPECT_EQ(sip::parser::getHeader(text, text.size() - 2), -2);
  EXPECT_EQ(sip::parser::getHeader(QStringLiteral("A: b"), 0), -1);
}

class RepliesTest : public ::testing::Test {
 protected:
  // Sets the transport that replies are sent through. The text must be an acceptable request, as
  // the pointer is used unchecked.
  std::shared_ptr<sip::IncomingRequest> received(const QString& text) {
    auto r = request(text, &ua);
    r->transport = ua.transport.get();
    return r;
  }
  core::time::VirtualClock clock;
  // Members are built from top to bottom and destroyed in reverse, so this scope begins before the
  // user agent exists and ends after it is gone. Keep the order.
  core::time::ScopedClock scoped{clock};
  kqtest::SipTestUa ua;
};

// Generated tags are random, so a fixed word replaces them before comparing. The pattern wants
// exactly ten lower-case letters or digits right before the line end; a short tag such as f1 does
// not match and is compared as sent.
QString fixedTags(QString text) {
  static const QRegularExpression tag(QStringLiteral(";tag=[a-z0-9]{10}\r\n"));
  return text.replace(tag, QStringLiteral(";tag=NEWTAG\r\n"));
}

TEST_F(RepliesTest, InviteRepliesCopyEveryViaAndKeepOneTag) {
  auto invite = received(crlf(kInvite));
  // The transaction must exist before reply() is called, which otherwise throws. Creating it
  // already sends the 100 Trying, so two calls to reply() leave three texts in the record.
  const auto t = sip::InviteServerTransaction::create(&ua, ua.transport.get(), invite);
  invite->reply(180);
  // The body has six characters and seven octets, three for v=0, two for CRLF and two for é, which
  // is why Content-Length is 7 below.
  invite->reply(200, QString("OK"), {"Contact: <sip:alice@h1x2y3z4w5v6.invalid;transport=ws>"}, QString("v=0\r\né"));
  const QStringList sent = ua.takeSent();
  ASSERT_EQ(sent.size(), 3);
  const QString vias =
      "Via: SIP/2.0/WSS 127.0.0.1:8443;branch=z9hG4bKa1b2.0\r\n"
      "Via: SIP/2.0/UDP 127.0.0.1:5070;received=127.0.0.1;branch=z9hG4bK-99-1-0\r\n"
      "Via: SIP/2.0/UDP [2001:db8::9]:5080;branch=z9hG4bK-7\r\n";
  const QString dialog =
      "From: \"Bob\" <sip:bob@example.com>;tag=99SIPpTag001\r\n"
      "Call-ID: 1-99@127.0.0.1\r\n"
      "CSeq: 1 INVITE\r\n";
  // The 100 has neither Record-Route nor a To tag, because it is a hop-by-hop answer that opens no
  // dialog.
  EXPECT_EQ(sent[0], "SIP/2.0 100 Trying\r\n" + vias + "To: <sip:alice@example.com>\r\n" + dialog +
                         "Supported: timer,ice,replaces,outbound\r\n"
                         "Content-Length: 0\r\n\r\n");
  const QString rr =
      "Record-Route: <sip:127.0.0.1:8443;transport=ws;r2=on;lr>\r\n"
      "Record-Route: <sip:127.0.0.1;r2=on;lr>\r\n";
  // The tag is drawn once and stored in the request, so the 180 and the 200 carry the same one;
  // another tag in the 200 would be a second dialog to the caller.
  ASSERT_TRUE(invite->to_tag);
  const QString to = "To: <sip:alice@example.com>;tag=" + *invite->to_tag + "\r\n";
  EXPECT_EQ(sent[1], "SIP/2.0 180 Ringing\r\n" + rr + vias + to + dialog +
                         "Supported: timer,ice,replaces,outbound\r\n"
                         "Content-Length: 0\r\n\r\n");
  EXPECT_EQ(sent[2], "SIP/2.0 200 OK\r\n" + rr + vias + to + dialog +
                         "Contact: <sip:alice@h1x2y3z4w5v6.invalid;transport=ws>\r\n"
                         "Supported: timer,ice,replaces,outbound\r\n"
                         "Content-Type: application/sdp\r\n"
                         "Content-Length: 7\r\n\r\nv=0\r\né");
}

TEST_F(RepliesTest, NonInviteRepliesByMethodAndCode) {
  const QString options = crlf(
      "OPTIONS sip:alice@example.com SIP/2.0\n"
      "Via: SIP/2.0/WSS a.invalid;branch=z9hG4bK1\n"
      "Via: SIP/2.0/UDP b.invalid;branch=z9hG4bK0\n"
      "From: <sip:bob@h>;tag=f1\n"
      "To: <sip:alice@example.com>;tag=given\n"
      "Call-ID: c1\n"
      "CSeq: 2 OPTIONS\n\n");
  const QString common =
      "Via: SIP/2.0/WSS a.invalid;branch=z9hG4bK1\r\n"
      "Via: SIP/2.0/UDP b.invalid;branch=z9hG4bK0\r\n"
      "To: <sip:alice@example.com>;tag=given\r\n"
      "From: <sip:bob@h>;tag=f1\r\n"
      "Call-ID: c1\r\n";
  struct Case {
    const char* method;
    int code;
    std::optional<QString> reason;
    QString expected;
  };
  // Allow goes into the 200 for OPTIONS and into the 405, Accept into the same 200 and the 415.
  // Supported depends on the method: UPDATE has timer and replaces besides outbound. The To tag of
  // the request is kept. Code 499 has no phrase of its own, so the reason is empty but the space
  // before it stays.
  const Case cases[] = {
      {"OPTIONS", 200, std::nullopt,
       "SIP/2.0 200 OK\r\n" + common +
           "CSeq: 2 OPTIONS\r\n"
           "Allow: INVITE,ACK,CANCEL,BYE,UPDATE,MESSAGE,OPTIONS,REFER,INFO,NOTIFY\r\n"
           "Accept: application/sdp, application/dtmf-relay\r\n"
           "Supported: outbound\r\nContent-Length: 0\r\n\r\n"},
      {"MESSAGE", 405, std::nullopt,
       "SIP/2.0 405 Method Not Allowed\r\n" + common +
           "CSeq: 2 MESSAGE\r\n"
           "Allow: INVITE,ACK,CANCEL,BYE,UPDATE,MESSAGE,OPTIONS,REFER,INFO,NOTIFY\r\n"
           "Supported: outbound\r\nContent-Length: 0\r\n\r\n"},
      {"MESSAGE", 415, std::nullopt,
       "SIP/2.0 415 Unsupported Media Type\r\n" + common +
           "CSeq: 2 MESSAGE\r\n"
           "Accept: application/sdp, application/dtmf-relay\r\n"
           "Supported: outbound\r\nContent-Length: 0\r\n\r\n"},
      {"BYE", 486, QString("Busy Here Today"),
       "SIP/2.0 486 Busy Here Today\r\n" + common + "CSeq: 2 BYE\r\nSupported: outbound\r\nContent-Length: 0\r\n\r\n"},
      {"UPDATE", 499, std::nullopt,
       "SIP/2.0 499 \r\n" + common + "CSeq: 2 UPDATE\r\nSupported: timer,replaces,outbound\r\nContent-Length: 0\r\n\r\n"},
  };
  for (const Case& c : cases) {
    QString text = options;
    // This changes the request line and CSeq together; the parser refuses a request in which they
    // differ.
    text.replace("OPTIONS", c.method);
    auto r = received(text);
    const auto t = sip::NonInviteServerTransaction::create(&ua, ua.transport.get(), r);
    r->reply(c.code, c.reason);
    const QStringList sent = ua.takeSent();
    ASSERT_EQ(sent.size(), 1) << c.method;
    EXPECT_EQ(sent[0], c.expected) << c.method;
    // Codes outside the range must send nothing: a text sent here would turn up in the next round,
    // where exactly one is expected.
    EXPECT_THROW(r->reply(700), sip::TypeError);
    EXPECT_THROW(r->reply(99), sip::TypeError);
  }
}

TEST_F(RepliesTest, StatelessRepliesAddATagOnlyAbove100) {
  auto r = received(crlf(
      "MESSAGE sip:alice@example.com SIP/2.0\n"
      "Via: SIP/2.0/WSS a.invalid;branch=z9hG4bK1\n"
      "Via: SIP/2.0/UDP b.invalid;branch=z9hG4bK0\n"
      "From: <sip:bob@h>;tag=f1\n"
      "To: <sip:alice@example.com>\n"
      "Call-ID: c1\n"
      "CSeq: 2 MESSAGE\n\n"));
  r->reply_sl(404);
  r->reply_sl(100);
  EXPECT_THROW(r->reply_sl(700), sip::TypeError);
  const QStringList sent = ua.takeSent();
  // Two replies for three calls, so the refused 700 sent nothing.
  ASSERT_EQ(sent.size(), 2);
  const QString rest =
      "From: <sip:bob@h>;tag=f1\r\nCall-ID: c1\r\nCSeq: 2 MESSAGE\r\nContent-Length: 0\r\n\r\n";
  const QString vias = "Via: SIP/2.0/WSS a.invalid;branch=z9hG4bK1\r\nVia: SIP/2.0/UDP b.invalid;branch=z9hG4bK0\r\n";
  EXPECT_EQ(fixedTags(sent[0]), "SIP/2.0 404 Not Found\r\n" + vias + "To: <sip:alice@example.com>;tag=NEWTAG\r\n" + rest);
  // Compared without fixedTags(), so a tag on the 100 would fail the test.
  EXPECT_EQ(sent[1], "SIP/2.0 100 Trying\r\n" + vias + "To: <sip:alice@example.com>\r\n" + rest);
  // Unlike reply(), the stateless form does not store its tag in the request.
  EXPECT_FALSE(r->to_tag);
}

TEST_F(RepliesTest, ReplyNeedsAServerTransaction) {
  auto r = received(crlf("BYE sip:a@h SIP/2.0\nVia: SIP/2.0/WSS a;branch=z9hG4bK1\n\n"));
  // The exception type is the same as for a code out of range; 200 is a good code, so the missing
  // transaction is the cause.
  EXPECT_THROW(r->reply(200), sip::TypeError);
  EXPECT_TRUE(ua.takeSent().isEmpty());
}

class SanityTest : public RepliesTest {
 protected:
  // The headers must end with their own CRLF, because the one added after them is the blank line
  // before the body.
  static QString message(const QString& firstLine, const QString& headers, const QString& body = {}) {
    return firstLine + "\r\n" + headers + "\r\n" + body;
  }
  // The arguments are what the checks look at: the branch for retransmissions, the Call-ID for
  // loops, the To tag for dialogs. The method goes into CSeq and must match the caller's request
  // line. No blank line is added, so a Content-Length can still be appended.
  QString base(const char* method = "INVITE", const char* branch = "z9hG4bKnew", const char* callId = "abc123@h",
               const char* to = "<sip:alice@example.com>") {
    return crlf((QString("Via: SIP/2.0/WSS a.invalid;branch=") + branch +
                 "\nVia: SIP/2.0/UDP b.invalid;branch=z9hG4bK0\nFrom: <sip:bob@h>;tag=f1\nTo: " + to +
                 "\nCall-ID: " + callId + "\nCSeq: 5 " + method + "\n")
                    .toUtf8()
                    .constData());
  }
  // True means that the message may go on. The text must parse, since the message is dereferenced
  // unchecked.
  bool check(const QString& text) {
    auto m = sip::parser::parseMessage(text, &ua);
    if (auto r = std::dynamic_pointer_cast<sip::IncomingRequest>(m)) r->transport = ua.transport.get();
    return sip::sanityCheck(*m, ua, ua.transport.get());
  }
};

TEST_F(SanityTest, RequestChecksAndTheirAnswers) {
  struct Case {
    QString text;
    bool passes;
    const char* answer;  // status line of the stateless answer, or none
  };
  const QString inv = "INVITE sip:alice@example.com SIP/2.0";
  // The Call-ID k7q2pXYZ starts with k7q2p, the prefix set for this user agent, so the INVITE is
  // taken for its own call come back and gets 482; with a To tag it belongs to a dialog and
  // passes. Five octets of body for a Content-Length of 10 earn 400, while more than the stated 2
  // pass. The last row has no CSeq and is dropped without an answer.
  const Case cases[] = {
      {message(inv, base()), true, nullptr},
      {message(inv, base("INVITE", "z9hG4bKnew", "abc123@h", "<sips:alice@example.com>")), true, nullptr},
      {message("INVITE tel:+15551234 SIP/2.0", base()), false, "SIP/2.0 416 Unsupported URI Scheme"},
      {message(inv, base("INVITE", "z9hG4bKnew", "k7q2pXYZ")), false, "SIP/2.0 482 Loop Detected"},
      {message(inv, base("INVITE", "z9hG4bKnew", "k7q2pXYZ", "<sip:alice@example.com>;tag=t1")), true, nullptr},
      {message(inv, base() + "Content-Length: 10\r\n", "short"), false, "SIP/2.0 400 Bad Request"},
      {message(inv, base() + "Content-Length: 2\r\n", "longer"), true, nullptr},
      {message(inv, crlf("Via: SIP/2.0/WSS a;branch=z9hG4bK1\nFrom: <sip:b@h>;tag=1\nTo: <sip:a@h>\nCall-ID: x\n")),
       false, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check(c.text), c.passes) << c.text.toStdString();
    const QStringList sent = ua.takeSent();
    // A row without an answer either passes or is dropped in silence; the comparison with passes
    // tells which.
    if (!c.answer) {
      EXPECT_TRUE(sent.isEmpty()) << c.text.toStdString();
      continue;
    }
    ASSERT_EQ(sent.size(), 1) << c.text.toStdString();
    EXPECT_TRUE(sent[0].startsWith(QString(c.answer) + "\r\n")) << sent[0].toStdString();
  }
}

TEST_F(SanityTest, MergedRequestsAndRetransmissions) {
  const QString inv = "INVITE sip:alice@example.com SIP/2.0";
  auto live = request(message(inv, base("INVITE", "z9hG4bKlive")), &ua);
  live->transport = ua.transport.get();
  const auto t = sip::InviteServerTransaction::create(&ua, ua.transport.get(), live);
  // Throws away the 100 Trying of the live request, so the record shows just what the checks below
  // send.
  ua.takeSent();

  // The same branch makes this a retransmission of the live request, so it is stopped without an
  // answer.
  EXPECT_FALSE(check(message(inv, base("INVITE", "z9hG4bKlive"))));
  EXPECT_TRUE(ua.takeSent().isEmpty());

  // Call-ID, CSeq and From tag are those of the live request but the branch is new: the request
  // has come a second time by another path, and must not become a second call.
  EXPECT_FALSE(check(message(inv, base("INVITE", "z9hG4bKother"))));
  const QStringList sent = ua.takeSent();
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(fixedTags(sent[0]),
            "SIP/2.0 482 Loop Detected\r\n"
            "Via: SIP/2.0/WSS a.invalid;branch=z9hG4bKother\r\n"
            "Via: SIP/2.0/UDP b.invalid;branch=z9hG4bK0\r\n"
            "To: <sip:alice@example.com>;tag=NEWTAG\r\n"
            "From: <sip:bob@h>;tag=f1\r\n"
            "Call-ID: abc123@h\r\n"
            "CSeq: 5 INVITE\r\n"
            "\r\n");
  // A request of the other kind, or one inside a dialog, is never merged.
  EXPECT_TRUE(check(message("MESSAGE sip:alice@example.com SIP/2.0", base("MESSAGE", "z9hG4bKother"))));
  EXPECT_TRUE(check(message(inv, base("INVITE", "z9hG4bKother", "abc123@h", "<sip:alice@example.com>;tag=x"))));
  EXPECT_TRUE(ua.takeSent().isEmpty());
}

TEST_F(SanityTest, ResponseChecksDropSilently) {
  const QString one = crlf("Via: SIP/2.0/WSS a;branch=z9hG4bK1\nFrom: <sip:b@h>;tag=1\nTo: <sip:a@h>\nCall-ID: x\nCSeq: 1 BYE\n");
  const QString two = crlf("Via: SIP/2.0/WSS a;branch=z9hG4bK1\nVia: SIP/2.0/WSS b;branch=z9hG4bK2\nFrom: <sip:b@h>;tag=1\nTo: <sip:a@h>\nCall-ID: x\nCSeq: 1 BYE\n");
  EXPECT_TRUE(check(message("SIP/2.0 200 OK", one)));
  // Each hop takes its own Via off a response on the way back, so one is left on arrival. A second
  // Via means that the response was meant for someone else.
  EXPECT_FALSE(check(message("SIP/2.0 200 OK", two)));
  // Five octets of the promised 9. A request like this gets a 400, but a response cannot be
  // answered and is just dropped.
  EXPECT_FALSE(check(message("SIP/2.0 200 OK", one + "Content-Length: 9\r\n", "short")));
  EXPECT_TRUE(ua.takeSent().isEmpty());
}

}  // namespace
