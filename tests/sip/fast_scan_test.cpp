// The fast scanners against the grammar: over hand-picked values on both sides
// of the subset's edges, and over every start line and header value of the
// recorded registrar traffic and the fuzz corpora, each scanner that accepts a
// value gives what the grammar gives. A message parsed with the scanners equals
// the same message parsed by the grammar alone, header for header.

#include "sip/fast_scan.h"
#include "sip/parser.h"

#include "../support/fast_scan_differential.h"
#include "qstring_printer.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Values the scanners take and values at the edges of what they take.
const char* const kValues[] = {
    "<sip:alice@example.com>;tag=ft7a9b2c4d",
    "\"Bob\" <sip:bob@example.com>;tag=99SIPpTag001",
    "\"Bob\"<sip:bob@example.com>;TAG=x;foo=\"quoted value\";bar",
    "<sip:alice@example.com>;tag=\"quoted\"",
    "<sip:alice@example.com>;tag",
    "<sip:alice@example.com>;foo=1;tag=a;tag=b",
    "<sips:+15551234@Example.COM:5061;Transport=TCP;user=Phone;lr>;x=y",
    "<sip:alice@h1x2y3z4w5v6.invalid;transport=ws>;expires=300;+sip.instance=\"<urn:uuid:0d9f>\";reg-id=1",
    "<sip:alice@h1x2y3z4w5v6.invalid;transport=ws>;expires=300, <sip:alice@192.0.2.7:5060>;expires=41",
    "<sip:a@h>;expires=0300", "<sip:a@h>;expires=4294967296", "<sip:a@h>;q=0.5", "<sip:a@h>;expires=\"1\"",
    "<sip:a@h>;expires", "<sip:127.0.0.1;r2=on;lr>", "<sip:127.0.0.1:8443;transport=ws;r2=on;lr>",
    "<sip:h;lr=on>", "<sip:h;lrx>", "<sip:h;maddr=1.2.3.4>", "<sip:h;method=INVITE>", "<sip:h;ttl=5>",
    "<sip:a:secret@h>", "<sip:a%41@h>", "<sip:a@h?subject=x>", "<sip:a@[::1]>", "<sip:a@1.2.3.4.5>",
    "<sip:a@1.2.3>", "<sip:a@256.1.1.1>", "<sip:a@096.0.2.7>", "<sip:a@99999999999999999999999.1.1.1>",
    "<sip:h;transport=TCPx>", "<sip:h;user=phonex>", "<sip:h;transport=ws;user=ip>", "<sip:+@h>", "<sip:++@h>", "<sip:a@-h.com>", "<sip:a@h-.com>", "<sip:a@h.1com>", "<sip:a@h.com.>",
    "<sip:a@h:>", "<sip:a@h:123456>", "<sip:a@h:65536>", "<sip:a;b@h>", "<sip:@h>", "<tel:+1555>",
    "<sip:a@h>;;x", "<sip:a@h> ;tag=1", "<sip:a@h>;tag=1 ", "sip:a@h;tag=1", "Bob <sip:b@h>", "\"\" <sip:b@h>",
    "\"a\\\"b\" <sip:b@h>", "<sip:a@h>,<sip:b@h>", "<sip:a@h> , <sip:b@h>", "<sip:a@h>,", "*",
    "SIP/2.0/WSS h1x2y3z4w5v6.invalid;branch=z9hG4bK1957747793",
    "SIP/2.0/WSS h1x2y3z4w5v6.invalid;rport=52114;received=127.0.0.1;branch=z9hG4bK1804289383",
    "SIP/2.0/UDP 127.0.0.1:5070;received=127.0.0.1;branch=z9hG4bK-99-1-0", "SIP/2.0/UDP h;rport",
    "SIP/2.0/UDP h;received=h.com", "SIP/2.0/UDP h;rport=abc", "SIP/2.0/UDP h;branch=a;branch=b",
    "SIP/2.0/UDP h;branch", "SIP/2.0/UDP h;ttl=1", "SIP/2.0/UDP h, SIP/2.0/UDP g", "SIP/2.0/UDP h;;branch=1",
    "SIP/2.0/UDP  h:5060", "SIP/3.0/UDP h", "sip/2.0/udp h", "SIP/2.0/UDP [::1]",
    "4712 REGISTER", "1 INVITE", "8 INVITE garbage", "2147483648 INVITE", "0 invite", "1  BYE", "1\tBYE",
    "99999999999 BYE", "1 INVITEX",
    "k7q2pabcdefghij12345", "1-99@127.0.0.1", "a@b@c", "a b", "@h", "a@",
    "application/sdp", "message/sipfrag;version=2.0", "text/plain;charset=\"utf-8\"", "textual/x", "text/",
    "multipart/mixed;boundary=b", "application/sdp ",
    "Digest realm=\"example.com\", nonce=\"ZB3Vr2QdOYP5mR1q0Hd3Bq1dbs5L0tOJ\", qop=\"auth\"",
    "Digest realm=\"a\",algorithm=MD5-sess,stale=TRUE,opaque=\"x\"", "Digest realm=\"a\", algorithm=MD5x",
    "Digest realm=\"a\", algorithm=md5", "Digest qop=\"auth,auth-int\"", "Digest qop=\"authx\"",
    "Digest domain=\"sip:a.com sip:b.com\"", "Digest realm=token", "Digest realm=\"a\",", "Digest",
    "Basic realm=\"x\"", "Digest realm = \"a\"", "Digest realm=\"a\" ,nonce=\"b\"",
    "REGISTER sip:example.com SIP/2.0", "INVITE sip:alice@h1x2y3z4w5v6.invalid;transport=ws SIP/2.0",
    "SIP/2.0 401 Unauthorized", "SIP/2.0 200 OK", "SIP/2.0 481 Call/Transaction Does Not Exist",
    "SIP/2.0 200 ", "SIP/2.0 099 Low", "SIP/2.0 700 High", "SIP/2.0 200 100% fine", "invite sip:a@h SIP/2.0",
    "INVITE sip:a@h SIP/3.0", "INVITE tel:+1 SIP/2.0", "INVITE sip:a@h?x=y SIP/2.0",
};

// Builds test values from recorded text. Each non-empty line is used whole, as a start line would
// be, and again as the text after its first colon, as a header value would be. "CSeq: 1 INVITE"
// gives itself and "1 INVITE"; "SIP/2.0 200 OK" has no colon and gives one value. A request line
// is cut at the colon of its URI, which just adds one more odd input.
std::vector<QByteArray> corpusValues() {
  std::vector<QByteArray> out;
  QStringList files;
  files << QStringLiteral(KQ_SOURCE_DIR "/tests/sip/data/registrar_responses.txt");
  const QDir fuzz(QStringLiteral(KQ_SOURCE_DIR "/tests/fuzz/corpus/sip_message"));
  // entryList() returns bare file names, so filePath() has to put the directory back in front
  // before they can be opened.
  for (const QString& f : fuzz.entryList(QDir::Files)) files << fuzz.filePath(f);
  for (const QString& name : files) {
    QFile f(name);
    // A file that cannot be opened is skipped without a word; the size check in the corpus test is
    // what notices when the data is not found.
    if (!f.open(QIODevice::ReadOnly)) continue;
    for (QByteArray line : f.readAll().split('\n')) {
      // The split is at the line feed alone, so trimming also takes off the carriage return left
      // at the end of SIP lines.
      line = line.trimmed();
      if (line.isEmpty()) continue;
      out.push_back(line);
      // A colon at position 0 has no header name before it and yields no second value.
      const auto colon = line.indexOf(':');
      if (colon > 0) out.push_back(line.mid(colon + 1).trimmed());
    }
  }
  return out;
}

// Each disagreement is added as a non-fatal failure, so one run lists them all instead of stopping
// at the first.
TEST(FastScan, AgreesWithTheGrammarOnEdgeValues) {
  int accepted = 0;
  for (const char* v : kValues) {
    for (const std::string& d : kqtest::fastScanDisagreements(QByteArrayView(v))) ADD_FAILURE() << d;
    // A scanner that declined everything would never disagree with the grammar. Counting what
    // fromTo() accepts keeps the test from passing for that reason.
    if (sip::fast::fromTo(QByteArrayView(v))) ++accepted;
  }
  // The subset covers the common forms, not only corner cases.
  EXPECT_GE(accepted, 8);
}

TEST(FastScan, AgreesWithTheGrammarOverTheCorpora) {
  const auto values = corpusValues();
  // Guards against an empty run: with the corpora missing, the loop below would have nothing to
  // compare and would pass.
  ASSERT_GT(values.size(), 50u);
  for (const QByteArray& v : values)
    for (const std::string& d : kqtest::fastScanDisagreements(v)) ADD_FAILURE() << d;
}

// A false result means that the value is outside the subset, not that it is malformed.
// "<sip:a%41@h>" and "Bob <sip:b@h>" are valid SIP and are still declined, which leaves them to
// the full grammar. A scanner widened to take one of these forms needs this test changed along
// with it.
TEST(FastScan, DeclinesWhatItDoesNotCover) {
  std::vector<QByteArrayView> entries;
  EXPECT_FALSE(sip::fast::fromTo("<sip:a%41@h>"));
  EXPECT_FALSE(sip::fast::fromTo("Bob <sip:b@h>"));
  EXPECT_FALSE(sip::fast::addressList("*", true, entries));
  EXPECT_FALSE(sip::fast::addressList("<sip:a@h>;q=0.5", true, entries));
  std::optional<QString> branch;
  EXPECT_FALSE(sip::fast::via("SIP/2.0/UDP h, SIP/2.0/UDP g", branch));
  // The parameter name is matched in any case, while its value keeps the case it was written in.
  EXPECT_TRUE(sip::fast::via("SIP/2.0/UDP h;BRANCH=z9hG4bKx", branch));
  EXPECT_EQ(branch, QString("z9hG4bKx"));
}

}  // namespace
