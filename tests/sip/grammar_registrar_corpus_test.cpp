// Header lines of the 401 and 200 responses a Kamailio registrar sent to a
// REGISTER with digest authentication (captured into tests/sip/data), each read
// with the start rule named after its header, as the message parser does.

#include "sip/grammar/grammar.h"
#include "sip/grammar/grammar_parser.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMap>

using sip::grammar::Grammar;
using sip::grammar::Value;

namespace {
QString S(const char* s) { return QString::fromUtf8(s); }

struct Message {
  QString startLine;
  // The key is the header name with "-" turned into "_", so Content-Length is found under
  // Content_Length. A header that occurs twice keeps only its last value.
  QMap<QString, QString> headers;  // by start-rule name
};

std::vector<Message> loadCorpus() {
  // KQ_SOURCE_DIR must be a string literal set by the build, because it is joined to the path at
  // compile time.
  QFile f(QStringLiteral(KQ_SOURCE_DIR "/tests/sip/data/registrar_responses.txt"));
  // A file that cannot be opened gives an empty list, not an error. The first test then fails on
  // its size check, and at() throws in the other two.
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QString all = QString::fromUtf8(f.readAll());
  std::vector<Message> out;
  // Each piece becomes a message, even an empty one, so a separator at the very end of the file
  // would add a third and break the size check.
  for (const QString& text : all.split(QStringLiteral("=====\n"))) {
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    Message m;
    m.startLine = lines.value(0);
    for (int i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(QLatin1Char(':'));
      // Skips lines without a colon, such as the blank one that ends the headers, and lines with
      // nothing before it.
      if (colon <= 0) continue;
      QString rule = lines[i].left(colon).trimmed();
      rule.replace(QLatin1Char('-'), QLatin1Char('_'));
      // Only the first colon splits the line, so those inside a URI or a port stay in the value.
      // Trimming matters because some rules, CSeq among them, start directly with their first
      // token.
      m.headers.insert(rule, lines[i].mid(colon + 1).trimmed());
    }
    out.push_back(m);
  }
  return out;
}
}  // namespace

TEST(RegistrarCorpus, EveryKnownHeaderOfBothResponsesParses) {
  const auto corpus = loadCorpus();
  ASSERT_EQ(corpus.size(), 2u);
  for (const Message& m : corpus) {
    EXPECT_FALSE(Grammar::parse(m.startLine, S("Request_Response")).isFailure()) << m.startLine.toStdString();
    // Walks whatever headers were captured, so a new one in the data is tested without a change
    // here, provided that a rule bears its name.
    for (auto it = m.headers.begin(); it != m.headers.end(); ++it) {
      if (!sip::grammar::GrammarParser::ruleByName(it.key())) continue;  // Server and the like
      EXPECT_FALSE(Grammar::parse(it.value(), it.key()).isFailure()) << it.key().toStdString();
    }
  }
}

TEST(RegistrarCorpus, ChallengeResponse) {
  // The tests depend on file order: the 401 comes first and the 200 second.
  const Message m = loadCorpus().at(0);
  const auto start = Grammar::parse(m.startLine, S("Request_Response")).record();
  EXPECT_EQ(*start->status_code, 401);
  EXPECT_EQ(*start->reason_phrase, S("Unauthorized"));
  // Indexing a const QMap with a missing name gives an empty string and no error, so a header lost
  // from the data would be parsed as empty text.
  const auto via = Grammar::parse(m.headers[S("Via")], S("Via")).record();
  EXPECT_EQ(*via->branch, S("z9hG4bK.a1"));
  EXPECT_EQ(*via->host, S("127.0.0.1"));
  EXPECT_EQ(*via->protocol, S("SIP"));
  const auto challenge = Grammar::parse(m.headers[S("WWW_Authenticate")], S("WWW_Authenticate")).record();
  EXPECT_EQ(*challenge->realm, S("127.0.0.1"));
  // Checks only that a nonce is there, so the captured value is not tied to the test.
  EXPECT_FALSE(challenge->nonce->isEmpty());
  EXPECT_EQ(challenge->qop, QStringList{S("auth")});
  EXPECT_EQ(*challenge->algorithm, S("MD5"));
  const Value to = Grammar::parse(m.headers[S("To")], S("To"));
  EXPECT_TRUE(to.nameAddr().getParam(S("tag")).has_value());
  const Value from = Grammar::parse(m.headers[S("From")], S("From"));
  EXPECT_EQ(*from.nameAddr().displayName(), S("Desk 1001"));
  EXPECT_EQ(from.nameAddr().getParam(S("tag")), S("8dk2l1a9zq"));
  const auto cseq = Grammar::parse(m.headers[S("CSeq")], S("CSeq")).record();
  EXPECT_EQ(*cseq->cseq, 1);
  EXPECT_EQ(cseq->method(), sip::SipMethod::REGISTER);
  EXPECT_EQ(Grammar::parse(m.headers[S("Content_Length")], S("Content_Length")).toInt(), 0);
}

TEST(RegistrarCorpus, RegistrationAccepted) {
  const Message m = loadCorpus().at(1);
  EXPECT_EQ(*Grammar::parse(m.startLine, S("Request_Response")).record()->status_code, 200);
  const Value contact = Grammar::parse(m.headers[S("Contact")], S("Contact"));
  ASSERT_EQ(contact.multiHeader().size(), 1u);
  const sip::NameAddrHeader& c = *contact.multiHeader()[0].parsed;
  EXPECT_EQ(c.getParam(S("expires")), S("600"));
  // The quotes are part of the stored value, so a comparison with the bare URN would fail.
  EXPECT_EQ(c.getParam(S("+sip.instance")), S("\"<urn:uuid:0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d>\""));
  EXPECT_TRUE(c.getParam(S("pub-gruu"))->startsWith(QLatin1Char('"')));
  // The value contains ";gr" before its closing quote; finding it intact shows that a semicolon
  // inside quotes does not split the parameters.
  EXPECT_TRUE(c.getParam(S("temp-gruu"))->endsWith(S(";gr\"")));
  // transport is read from the URI, while expires above comes from the header, so both levels are
  // checked on one contact.
  EXPECT_EQ(c.uri().getParam(S("transport")), S("udp"));
  // With a single entry, raw must equal the whole trimmed header value, which shows that nothing
  // at the end was left unread.
  EXPECT_EQ(contact.multiHeader()[0].raw, m.headers[S("Contact")]);
}
