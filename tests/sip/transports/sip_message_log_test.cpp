/*
 * Checks what the transport log hides before a SIP message is written to it. A table of whole
 * messages goes through maskCredentials and is compared with the exact expected text, so a change
 * to any byte outside the secrets fails as well. The last test goes one level up: it installs a
 * sink, logs a message through sipMessage and checks the finished entry, which shows that masking
 * is part of logging and not left to the caller.
 */
#include "sip/transports/sip_message_log.h"

#include <QStringList>

#include "../qstring_printer.h"

#include <gtest/gtest.h>

namespace {

using sip::transport_log::maskCredentials;

struct MaskCase {
  const char* name;
  QString in;
  QString out;
};

class MaskCredentials : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskCredentials, HidesDigestSecretsOnlyInAuthorizationHeaders) {
  EXPECT_EQ(maskCredentials(GetParam().in), GetParam().out);
}

// Put in front of both sides of the first row, to show that the request line and the Via pass
// through unchanged.
const QString kRegister = QStringLiteral("REGISTER sip:example.com SIP/2.0\r\nVia: SIP/2.0/WSS h.invalid;branch=z9hG4bK1\r\n");

// A well-formed quoted value keeps its quotes: nonce="abc" becomes nonce="***". In a\"b the
// escaped quote does not end the value. If a value cannot be read, as in response=ab cd, nc=1, the
// mask swallows the rest of the line, so nc is lost too; hiding too much is preferred to leaking a
// part. The server's challenge keeps its nonce, while Authentication-Info and the a=ice-pwd line
// of a body are masked.
INSTANTIATE_TEST_SUITE_P(
    Table, MaskCredentials,
    ::testing::Values(
        MaskCase{"quoted",
                 kRegister + "Authorization: Digest username=\"alice\", realm=\"r\", nonce=\"abc\", uri=\"sip:r\", "
                             "response=\"0123456789abcdef\", qop=auth, cnonce=\"xyz\", nc=00000001\r\n\r\n",
                 kRegister + "Authorization: Digest username=\"alice\", realm=\"r\", nonce=\"***\", uri=\"sip:r\", "
                             "response=\"***\", qop=auth, cnonce=\"***\", nc=00000001\r\n\r\n"},
        MaskCase{"token values, odd spacing and case",
                 "proxy-authorization:Digest NONCE = abc,Response=def , CNonce=ghi\r\n",
                 "proxy-authorization:Digest NONCE = ***,Response=*** , CNonce=***\r\n"},
        MaskCase{"escaped quote inside the value",
                 R"(Authorization: Digest response="a\"b", username="u")" "\r\n",
                 R"(Authorization: Digest response="***", username="u")" "\r\n"},
        MaskCase{"malformed values are masked to the end of the line",
                 "Authorization: Digest nonce=\"n, response=\"secret\\\r\n"
                 "Proxy-Authorization: Digest response=\"open, cnonce=x\r\n"
                 "Authorization: Digest response=ab cd, nc=1\r\nCSeq: 1 REGISTER\r\n",
                 "Authorization: Digest nonce=***\r\n"
                 "Proxy-Authorization: Digest response=***\r\n"
                 "Authorization: Digest response=***\r\nCSeq: 1 REGISTER\r\n"},
        MaskCase{"a lone line feed ends a line, a lone carriage return does not",
                 "OPTIONS sip:a SIP/2.0\nAuthorization: Digest response=\"r\"\rX: nonce=1\nX: nonce=2\n",
                 "OPTIONS sip:a SIP/2.0\nAuthorization: Digest response=***\nX: nonce=2\n"},
        MaskCase{"folded header line",
                 "Authorization: Digest username=\"u\",\r\n nonce=\"n1\", response=\"r1\"\r\nCSeq: 2 REGISTER\r\n",
                 "Authorization: Digest username=\"u\",\r\n nonce=\"***\", response=\"***\"\r\nCSeq: 2 REGISTER\r\n"},
        MaskCase{"challenge and other headers keep their values",
                 "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\"\r\nX-Note: response=\"keep\"\r\n",
                 "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\"\r\nX-Note: response=\"keep\"\r\n"},
        MaskCase{"authentication info of a response",
                 "SIP/2.0 200 OK\r\nAuthentication-Info: nextnonce=\"n2\", qop=auth, rspauth=\"p\", cnonce=\"c\", nc=00000001\r\n",
                 "SIP/2.0 200 OK\r\nAuthentication-Info: nextnonce=\"***\", qop=auth, rspauth=\"***\", cnonce=\"***\", nc=00000001\r\n"},
        MaskCase{"ice password of a session description",
                 "INVITE sip:b SIP/2.0\r\nContent-Length: 60\r\n\r\nv=0\r\na=ice-ufrag:u1\r\na=ice-pwd:p4ssw0rdV4lue\r\nm=audio 9 x\r\n",
                 "INVITE sip:b SIP/2.0\r\nContent-Length: 60\r\n\r\nv=0\r\na=ice-ufrag:u1\r\na=ice-pwd:***\r\nm=audio 9 x\r\n"},
        MaskCase{"parameter names that merely end in a secret name",
                 "Authorization: Digest xnonce=\"k1\", myresponse=\"k2\", cnonce=\"s\"\r\n",
                 "Authorization: Digest xnonce=\"k1\", myresponse=\"k2\", cnonce=\"***\"\r\n"}),
    [](const auto& info) {
      // gtest accepts only letters, digits and underscores in a test name, and names must be
      // unique. Two rows whose names differ just in punctuation would therefore collide.
      std::string n = info.param.name;
      // The cast below is needed because isalnum is undefined for negative values, which a plain
      // char can hold.
      for (auto& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return n;
    });

TEST(TransportLog, SipMessageEntryHasArrowMaskedTextAndSeparator) {
  QStringList entries;
  // The first of the three sinks receives the message entries; the other two stay empty. `entries`
  // is declared earlier so that it outlives the sink that refers to it.
  sip::ScopedTransportLogSinks sinks({[&](const QString& e) { entries << e; }, {}, {}});
  sip::transport_log::sipMessage("→", "OPTIONS sip:a SIP/2.0\r\nAuthorization: Digest response=\"s\"\r\n\r\n");
  ASSERT_EQ(entries.size(), 1);
  // The separator follows the message directly. The line break before it is the message's own
  // closing blank line.
  EXPECT_EQ(entries[0], "→ OPTIONS sip:a SIP/2.0\r\nAuthorization: Digest response=\"***\"\r\n\r\n-----");
}

}  // namespace
