/*
 * Checks the functions a sign-in attempt is built from: the random verifier and state, the
 * challenge derived from the verifier, the authorise URL that carries state and challenge out, and
 * the reading of the redirect that brings the code back. No flow, web view or network takes part.
 * The tests that need settings share one provider address and leave the other fields at their
 * defaults, so the expected client ID, scopes and redirect follow those defaults and change with
 * them.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <QUrl>

#include "features/auth/domain/oauth_request.h"

using services::AuthSettings;

namespace {

AuthSettings settings() {
  AuthSettings s;
  s.baseUrl = QStringLiteral("https://id.example.com");
  return s;
}

TEST(OAuthRequest, ChallengeMatchesTheRfc7636Vector) {
  EXPECT_EQ(auth::generateCodeChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
            QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

TEST(OAuthRequest, VerifierAndStateHaveTheirLengthsAndAlphabetsAndDiffer) {
  const QString unreserved = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-._~");
  QSet<QString> seen;
  QSet<QChar> used;
  for (int i = 0; i < 50; ++i) {
    const QString v = auth::generateCodeVerifier();
    ASSERT_EQ(v.size(), 128);
    for (QChar c : v) {
      ASSERT_TRUE(unreserved.contains(c)) << v.toStdString();
      used.insert(c);
    }
    // A SHA-256 digest has 256 bits and base64url holds 6 in a character, so without padding it
    // takes 43 characters, whatever the verifier's length.
    EXPECT_EQ(auth::generateCodeChallenge(v).size(), 43);
    const QString s = auth::generateState();
    ASSERT_EQ(s.size(), 20);
    // isLetterOrNumber() also accepts letters outside ASCII, so the second condition narrows it to
    // digits and plain Latin letters.
    for (QChar c : s) ASSERT_TRUE(c.isLetterOrNumber() && c.unicode() < 128);
    seen << v << s;
  }
  // 50 rounds add a verifier and a state each, so 100 distinct strings mean that none came twice.
  EXPECT_EQ(seen.size(), 100);
  // The alphabet has 10 + 26 + 26 + 4 = 66 characters. 50 verifiers make 6400 draws, about 97 for
  // each character if drawn evenly, so a missing one points to the generator and not to chance.
  EXPECT_EQ(used.size(), 66) << "every character of the alphabet is drawn";
}

TEST(OAuthRequest, AuthoriseUrlHasExactlyItsParametersInOrder) {
  EXPECT_EQ(auth::authorizeUrl(settings(), QStringLiteral("S7ate"), QStringLiteral("CHAL")),
            QStringLiteral("https://id.example.com/connect/authorize?response_type=code"
                           "&scope=roles+profile+permissions+openid+offline_access+read+write"
                           "&client_id=velmora-agent-app&redirect_uri=http%3A%2F%2F127.0.0.1%3A4000%2F"
                           "&state=S7ate&code_challenge_method=S256&code_challenge=CHAL"));
}

// The two answers are independent: the forgotten-password page counts as a login page and still
// has a back button, while the login form itself has none.
TEST(OAuthRequest, PagesOfTheDialogue) {
  struct Case {
    const char* url;
    bool loginPage;
    bool back;
  };
  const Case cases[] = {
      {"https://id.example.com/Account/Login?ReturnUrl=x", true, false},
      {"https://id.example.com/Account/ForgotPassword", true, true},
      {"https://id.example.com/connect/endsession?x", false, true},
      {"https://id.example.com/connect/checksession", false, true},
      {"http://127.0.0.1:4000/?code=a&state=b", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(auth::isLoginPage(QString::fromLatin1(c.url), settings()), c.loginPage) << c.url;
    EXPECT_EQ(auth::showBackButton(QString::fromLatin1(c.url), settings()), c.back) << c.url;
  }
}

TEST(OAuthRequest, OnlyTheExactRedirectWithItsStateGivesACode) {
  // Three outcomes: a URL that is not the redirect gives neither code nor error and can be
  // ignored, a good redirect gives its code, and a redirect with a missing, empty, doubled or
  // wrong value gives the error.
  struct Case {
    const char* url;
    bool isRedirect;
    const char* code;  // null: none
    bool invalid;
  };
  const Case cases[] = {
      {"http://127.0.0.1:4000/?code=abc&state=ST&iss=x", true, "abc", false},
      {"http://127.0.0.1:4000?code=abc&state=ST", true, "abc", false},
      {"http://127.0.0.1:4000/?code=abc&state=OTHER", true, nullptr, true},
      {"http://127.0.0.1:4000/?code=abc", true, nullptr, true},
      {"http://127.0.0.1:4000/?state=ST", true, nullptr, true},
      {"http://127.0.0.1:4000/?code=&state=ST", true, nullptr, true},
      {"http://127.0.0.1:4000/?error=access_denied&state=ST", true, nullptr, true},
      {"http://127.0.0.1:4000/?code=abc&code=def&state=ST", true, nullptr, true},
      {"http://127.0.0.1:4000/?code=abc&state=ST&state=ST", true, nullptr, true},
      // A federated provider's callback and look-alikes: no exchange, no reset.
      {"https://idp.example.org/signin-oidc?code=abc&state=ST", false, nullptr, false},
      {"http://127.0.0.1:4001/?code=abc&state=ST", false, nullptr, false},
      {"http://127.0.0.1:4000/other?code=abc&state=ST", false, nullptr, false},
      {"http://localhost:4000/?code=abc&state=ST", false, nullptr, false},
      {"https://127.0.0.1:4000/?code=abc&state=ST", false, nullptr, false},
  };
  for (const auto& c : cases) {
    const auto r = auth::readRedirect(QUrl(QString::fromLatin1(c.url)), settings(), QStringLiteral("ST"));
    EXPECT_EQ(r.isRedirect, c.isRedirect) << c.url;
    // A null and an empty QString compare equal, so a result without a code or an error may hold
    // either.
    EXPECT_EQ(r.code, c.code ? QString::fromLatin1(c.code) : QString()) << c.url;
    EXPECT_EQ(r.error, c.invalid ? auth::kInvalidAuthResponse : QString()) << c.url;
  }
}

}  // namespace
