// Digest answers: the published RFC 2617 vector, the choice of qop, refusals,
// and the header value's form.

#include "sip/digest_authentication.h"

#include "qstring_printer.h"
#include "sip/request_sender.h"
#include "sip/transports/sip_message_log.h"

#include <gtest/gtest.h>

namespace {

using sip::Challenge;
using sip::Credentials;
using sip::DigestAuthentication;

// Fixes the whole header value: the order of the items and which of them are quoted. algorithm,
// qop and nc are written bare, while username, realm, nonce, uri, response, opaque and cnonce are
// in quotes. The comparison is of the full string, so moving an item or changing its quoting fails
// here even if the hash is right.
TEST(DigestAuthentication, PublishedVector) {
  DigestAuthentication auth(Credentials{"Mufasa", "Circle Of Life", std::nullopt, std::nullopt});
  // The cnonce is hashed into the response when qop is used, so it has to be fixed to the value
  // from the published example before authenticate() runs.
  auth.setCnonceForTest("0a4f113b");
  Challenge c;
  c.realm = "testrealm@host.com";
  c.nonce = "dcd98b7102dd2f0e8b11d0f600bfb0c093";
  c.opaque = "5ccc069c403ebaf9f0171e9517f40e41";
  c.qop = QStringList{"auth"};
  ASSERT_TRUE(auth.authenticate(sip::SipMethod::GET, c, "/dir/index.html"));
  EXPECT_EQ(auth.toString(),
            "Digest algorithm=MD5, username=\"Mufasa\", realm=\"testrealm@host.com\", "
            "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", uri=\"/dir/index.html\", "
            "response=\"6629fae49393a05397450978507c4ef1\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\", "
            "qop=auth, cnonce=\"0a4f113b\", nc=00000001");
  // A stale retry counts on.
  c.stale = true;
  // The same object answers the same nonce a second time, so the count moves from 00000001 to
  // 00000002. The count is part of the hash, which makes the response differ from the one above;
  // only the tail is compared, where stale=true follows nc.
  ASSERT_TRUE(auth.authenticate(sip::SipMethod::GET, c, "/dir/index.html"));
  EXPECT_TRUE(auth.toString().endsWith(", nc=00000002, stale=true"));
}

// Known answers: the RFC 2617 section 3.5 example, and vectors worked out from the
// RFC 2617 formulas with an independent MD5 (HA1 = MD5(user:realm:password);
// HA2 = MD5(method:uri), or MD5(method:uri:MD5(body)) for auth-int; response =
// MD5(HA1:nonce:HA2) without qop, MD5(HA1:nonce:nc:cnonce:qop:HA2) with it).
TEST(DigestAuthentication, KnownAnswerVectors) {
  struct Case {
    const char* name;
    Credentials credentials;
    sip::SipMethod method;
    const char* uri;
    const char* realm;
    const char* nonce;
    // nullopt stands for a challenge that carries no qop at all, which selects the shorter formula
    // without nc, cnonce and qop.
    std::optional<QStringList> qop;
    const char* cnonce;
    // Matters for auth-int only. The two auth-int rows differ in nothing but the body and expect
    // different responses, which shows that the body enters the hash.
    std::optional<QString> body;
    const char* response;
  };
  const Credentials alice{"alice", "s3cr3t", std::nullopt, std::nullopt};
  // The CRLF line ends are part of the hashed bytes. Changing them, or any other character here,
  // would change the response expected in the row that uses this body.
  const QString sdp = QStringLiteral("v=0\r\no=- 1 1 IN IP4 192.0.2.1\r\ns=-\r\n");
  const Case cases[] = {
      {"rfc 2617 3.5", Credentials{"Mufasa", "Circle Of Life", std::nullopt, std::nullopt}, sip::SipMethod::GET,
       "/dir/index.html", "testrealm@host.com", "dcd98b7102dd2f0e8b11d0f600bfb0c093", QStringList{"auth"}, "0a4f113b",
       std::nullopt, "6629fae49393a05397450978507c4ef1"},
      // The form Kamailio's registrar challenges with: no qop, the nonce still in the hash.
      {"no qop", alice, sip::SipMethod::REGISTER, "sip:example.com", "example.com", "kam-nonce-42", std::nullopt,
       "unused", std::nullopt, "b0537342f57514da597c8e8e02b691c8"},
      {"qop auth", alice, sip::SipMethod::REGISTER, "sip:example.com", "example.com", "n2", QStringList{"auth"},
       "cn0001", std::nullopt, "88d28e42e8c694eaa0861a8fa2ee5926"},
      {"qop auth-int with a body", alice, sip::SipMethod::INVITE, "sip:bob@example.com", "example.com", "n3",
       QStringList{"auth-int"}, "cn0002", sdp, "2689dc6c58dcf58842fcce665b520829"},
      {"qop auth-int without a body", alice, sip::SipMethod::INVITE, "sip:bob@example.com", "example.com", "n3",
       QStringList{"auth-int"}, "cn0002", std::nullopt, "b2ebcc9400a14238835bfcae31f902c4"},
  };
  for (const Case& c : cases) {
    // A new object for each row starts the nonce count at 1. With one shared object the count
    // would carry over between rows, and the expected responses hold for nc=00000001 only.
    DigestAuthentication auth(c.credentials);
    auth.setCnonceForTest(c.cnonce);
    Challenge ch;
    ch.realm = c.realm;
    ch.nonce = c.nonce;
    ch.qop = c.qop;
    ASSERT_TRUE(auth.authenticate(c.method, ch, c.uri, c.body)) << c.name;
    const QString value = auth.toString();
    // Cuts the hash out of the header value: the first section() keeps what follows response=",
    // the second stops at the next quote. From response="88d2", qop=auth it would give 88d2.
    EXPECT_EQ(value.section("response=\"", 1).section('"', 0, 0), QString(c.response)) << c.name;
  }
}

// Runs a table of challenges against plain and hashed credentials. The accepted rows show that
// auth-int is preferred when both are offered, and that an absent qop and an empty list both give
// an answer without qop. Refused are an algorithm other than exactly MD5 (md5 in lower case too),
// a missing nonce or realm, a qop list with no known entry, hashed credentials for another realm,
// and credentials with neither password nor hash.
TEST(DigestAuthentication, QopChoiceAndRefusals) {
  struct Case {
    std::optional<QString> algorithm;
    std::optional<QString> realm;
    std::optional<QString> nonce;
    std::optional<QStringList> qop;
    Credentials credentials;
    bool accepted;
    const char* qopItem;  // the "qop=" item written, or none
  };
  const Credentials plain{"alice", "secret", std::nullopt, std::nullopt};
  // Holds a realm and an HA1 in place of a password. HA1 already contains the realm, so it can
  // answer for that realm only; this is why the row with other.example.com is refused. The digits
  // are merely 32 hex characters, as no response is compared in this test.
  const Credentials hashed{"alice", std::nullopt, "example.com", "0123456789abcdef0123456789abcdef"};
  const Case cases[] = {
      {std::nullopt, "example.com", "n1", QStringList{"auth", "auth-int"}, plain, true, "qop=auth-int"},
      {std::nullopt, "example.com", "n1", std::nullopt, plain, true, nullptr},
      {std::nullopt, "example.com", "n1", QStringList{}, plain, true, nullptr},
      {QString("MD5"), "example.com", "n1", QStringList{"auth"}, hashed, true, "qop=auth"},
      {QString("MD5-sess"), "example.com", "n1", QStringList{"auth"}, plain, false, nullptr},
      {QString("md5"), "example.com", "n1", QStringList{"auth"}, plain, false, nullptr},
      {std::nullopt, "example.com", std::nullopt, QStringList{"auth"}, plain, false, nullptr},
      {std::nullopt, std::nullopt, "n1", QStringList{"auth"}, plain, false, nullptr},
      {std::nullopt, "example.com", "n1", QStringList{"token"}, plain, false, nullptr},
      {std::nullopt, "other.example.com", "n1", QStringList{"auth"}, hashed, false, nullptr},
      {std::nullopt, "example.com", "n1", QStringList{"auth"}, Credentials{"alice", {}, {}, {}}, false, nullptr},
  };
  for (const Case& c : cases) {
    DigestAuthentication auth(c.credentials);
    Challenge ch;
    ch.algorithm = c.algorithm;
    ch.realm = c.realm;
    ch.nonce = c.nonce;
    ch.qop = c.qop;
    const bool ok = auth.authenticate(sip::SipMethod::REGISTER, ch, "sip:example.com");
    ASSERT_EQ(ok, c.accepted) << c.algorithm.value_or("-").toStdString() << " " << c.realm.value_or("-").toStdString();
    if (!ok) {
      // After a refusal there is no answer to write, and toString() throws instead of returning an
      // incomplete value. Callers have to look at the result of authenticate() first.
      EXPECT_THROW((void)auth.toString(), std::logic_error);
      continue;
    }
    const QString value = auth.toString();
    // One prefix serves all accepted rows because they share user, realm, nonce and URI.
    // algorithm=MD5 is expected even where the challenge named no algorithm.
    EXPECT_TRUE(value.startsWith("Digest algorithm=MD5, username=\"alice\", realm=\"example.com\", nonce=\"n1\", "
                                 "uri=\"sip:example.com\", response=\""))
        << value.toStdString();
    if (c.qopItem) {
      // The text searched for runs on into the cnonce item so that qop=auth cannot match the start
      // of qop=auth-int.
      EXPECT_TRUE(value.contains(QString(", ") + c.qopItem + ", cnonce=\"")) << value.toStdString();
      EXPECT_TRUE(value.endsWith(", nc=00000001")) << value.toStdString();
    } else {
      // Without qop the response is hashed without a cnonce and a count, so none of the three
      // items may appear.
      EXPECT_FALSE(value.contains("qop=") || value.contains("cnonce") || value.contains("nc=")) << value.toStdString();
    }
  }
}

// Passes a real header value through the log's masking under both header names a client can answer
// with. The response, nonce and cnonce must be gone from the text, while the username stays
// readable. The nonce and cnonce are odd strings so that they cannot turn up elsewhere in the
// message by chance.
TEST(DigestAuthentication, TheSipLogHidesWhatWeSend) {
  DigestAuthentication auth(Credentials{"alice", "secret", std::nullopt, std::nullopt});
  auth.setCnonceForTest("c0ffee12ab34");
  Challenge c;
  c.realm = "example.com";
  c.nonce = "n0nce77";
  c.qop = QStringList{"auth"};
  ASSERT_TRUE(auth.authenticate(sip::SipMethod::REGISTER, c, "sip:example.com"));
  const QString value = auth.toString();
  // If the extraction ever came back empty, the check below would fail rather than pass, since
  // every string contains the empty string.
  const QString response = value.section("response=\"", 1).section('"', 0, 0);
  for (const char* header : {"Authorization", "Proxy-Authorization"}) {
    const QString logged = sip::transport_log::maskCredentials(
        "REGISTER sip:example.com SIP/2.0\r\n" + QString(header) + ": " + value + "\r\nContent-Length: 0\r\n\r\n");
    EXPECT_FALSE(logged.contains(response)) << logged.toStdString();
    EXPECT_FALSE(logged.contains("n0nce77")) << logged.toStdString();
    EXPECT_FALSE(logged.contains("c0ffee12ab34")) << logged.toStdString();
    EXPECT_TRUE(logged.contains("username=\"alice\"")) << logged.toStdString();
  }
}

// The challenge has no qop on purpose: the answer then has no cnonce, and the two header values
// can be compared as whole strings.
TEST(DigestAuthentication, HashedAndPlainCredentialsAgree) {
  Challenge c;
  c.realm = "example.com";
  c.nonce = "abc";
  DigestAuthentication plain(Credentials{"alice", "secret", std::nullopt, std::nullopt});
  ASSERT_TRUE(plain.authenticate(sip::SipMethod::REGISTER, c, "sip:example.com"));
  // HA1 covers the realm, which the plain credentials learn only from the challenge, so ha1() is
  // read after authenticate().
  DigestAuthentication hashed(Credentials{"alice", std::nullopt, "example.com", plain.ha1()});
  ASSERT_TRUE(hashed.authenticate(sip::SipMethod::REGISTER, c, "sip:example.com"));
  EXPECT_EQ(plain.toString(), hashed.toString());
}

// A realm is accepted when it is the domain itself or ends in a dot and the domain, whatever its
// case. Comparing the ending alone would not do: badexample.com ends in the domain without a dot
// before it, and host:1/.example.com has the dot but is no host name. The last rows cover an empty
// realm, a label that starts with a hyphen, and a space.
TEST(PreferredEndpointRealm, OnlyHostsUnderTheServerDomain) {
  struct Case {
    const char* realm;
    bool accepted;
  };
  const Case cases[] = {
      {"example.com", true},           {"EU1.Example.com", true},      {"a.b.example.com", true},
      {"badexample.com", false},       {"example.com.evil.net", false}, {"evil.net", false},
      {"example.com/ws", false},       {"x@example.com", false},       {"host:1/.example.com", false},
      {"", false},                     {"-bad.example.com", false},    {"exa mple.com", false},
  };
  for (const Case& c : cases) EXPECT_EQ(sip::realmIsUnderDomain(c.realm, "example.com"), c.accepted) << c.realm;
  // An empty domain matches nothing. Every string ends with the empty string, so a bare suffix
  // test would accept any realm here.
  EXPECT_FALSE(sip::realmIsUnderDomain("example.com", ""));
}

}  // namespace
