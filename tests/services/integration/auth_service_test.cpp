// The token endpoint client against the OpenID provider of tests/peers/oidc, and
// against a QHttpServer for the answers the provider will not give on demand.
#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QCryptographicHash>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QTcpServer>
#include <QTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QUrlQuery>

#include "core/coro/lifetime.h"
#include "core/time/virtual_clock.h"
#include "loggers/log_output.h"
#include "managers/auth_manager.h"
#include "managers/token_manager.h"
#include "oidc_peer.h"
#include "services/auth_service.h"
#include "services/auth_settings.h"
#include "test_ca.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTemporaryDir>

using managers::AuthManager;
using managers::TokenManager;
using services::AuthService;
using services::AuthSettings;
using services::TokenAnswer;

namespace {

// Reads the claims from the middle part of a header.payload.signature token: base64url, then JSON.
// The signature is not checked. A text without exactly three parts, or a payload that is no JSON,
// gives a null value.
Json jwtClaims(const QString& jwt) {
  const QStringList parts = jwt.split(u'.');
  if (parts.size() != 3) return {};
  return core::parseJson(QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding)).value_or(Json{});
}

// A manager over memory storage, installed as the process's for the test.
struct InstalledManager {
  // Declared before manager because members are built in this order and the manager takes the
  // storage. The shared pointer lets a test look into entries while the manager uses them.
  std::shared_ptr<secure_storage::MemorySecureStorage> storage = std::make_shared<secure_storage::MemorySecureStorage>();
  TokenManager manager{managers::TokenManagerPorts{storage, nullptr, []() -> QCoro::Task<bool> { co_return true; }, {}, {}}};
  InstalledManager() { TokenManager::setInstance(&manager); }
  // Runs before the members are destroyed, so the process-wide pointer is cleared while the
  // manager still exists.
  ~InstalledManager() { TokenManager::setInstance(nullptr); }
};

// One provider serves the whole suite, so its counters and sign-ins carry over from test to test;
// checks on them compare with a value taken beforehand. The settings are put in place and reset
// around each test.
class ProviderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { peer_ = new kqtest::OidcPeer(); }
  static void TearDownTestSuite() {
    delete peer_;
    peer_ = nullptr;
  }
  void SetUp() override {
    // A fatal failure here skips the test body, so no test runs against a provider that did not
    // start; TearDown still runs.
    ASSERT_TRUE(peer_->error().isEmpty()) << peer_->error().toStdString();
    AuthSettings s;
    s.baseUrl = peer_->issuer();
    s.allowInsecureTransports = true;
    AuthSettings::set(s);
  }
  void TearDown() override { AuthSettings::reset(); }
  // A code for the account, as the sign-in page would read it from the redirect.
  QString codeFor(const QString& verifier, const QString& account = QStringLiteral("agent1")) {
    // The sign-in gets the challenge made from the verifier, which ties the code to it: the
    // exchange must later present the same verifier. The state has to come back unchanged.
    const QUrl redirect = peer_->signInByHttp(account, kqtest::OidcPeer::challengeOf(verifier), QStringLiteral("st4te"));
    EXPECT_TRUE(redirect.isValid()) << peer_->lines().join(u'\n').toStdString();
    const QUrlQuery q(redirect);
    EXPECT_EQ(q.queryItemValue(QStringLiteral("state")), QStringLiteral("st4te"));
    return q.queryItemValue(QStringLiteral("code"));
  }
  static kqtest::OidcPeer* peer_;
};
kqtest::OidcPeer* ProviderTest::peer_ = nullptr;

// Lets real sockets work for a while; Qt's own timer, not the time seam.
void waitReal(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// 128 characters, the longest verifier PKCE permits.
const QString kVerifier = QString(64, u'v') + QString(64, u'w');

TEST_F(ProviderTest, ACodeIsExchangedOnceForAStoredTokenWithTheUsersClaims) {
  InstalledManager m;
  QStringList console;
  loggers::ScopedConsoleSink sink([&](const QString& l) { console << l; });
  const QString code = codeFor(kVerifier);
  ASSERT_FALSE(code.isEmpty());
  const int before = peer_->tokenCalls(QStringLiteral("authorization_code"));
  const auto token = QCoro::waitFor(AuthManager::instance().exchangeCodeForToken(code, kVerifier));
  ASSERT_TRUE(token);
  EXPECT_EQ(peer_->tokenCalls(QStringLiteral("authorization_code")) - before, 1);
  EXPECT_FALSE(token->refreshToken().isEmpty());
  EXPECT_FALSE(token->idToken().isEmpty());
  EXPECT_EQ(token->expiresIn(), 3600);
  const Json claims = jwtClaims(token->accessToken());
  EXPECT_EQ(claims.value("userId", ""), "user-1");
  EXPECT_EQ(claims.value("customerId", ""), "customer-1");
  // Stored: the entry "token" with six string members.
  const Json stored = *core::parseJson(m.storage->entries.value(QStringLiteral("token")));
  EXPECT_EQ(stored.size(), 6u);
  for (auto it = stored.begin(); it != stored.end(); ++it) EXPECT_TRUE(it->is_string()) << it.key();
  EXPECT_EQ(core::qstr(stored["access_token"]), token->accessToken());
  EXPECT_EQ(m.manager.accessToken(), token->accessToken());

  // The same code a second time, or a wrong verifier: refused, nothing stored.
  m.storage->entries.clear();
  // The entries were cleared above, so anything found after the two refused exchanges would have
  // been written by them.
  EXPECT_FALSE(QCoro::waitFor(AuthManager::instance().exchangeCodeForToken(code, kVerifier)));
  const QString other = codeFor(kVerifier);
  EXPECT_FALSE(QCoro::waitFor(AuthManager::instance().exchangeCodeForToken(other, kVerifier + QStringLiteral("x"))));
  EXPECT_TRUE(m.storage->entries.isEmpty());

  const QString all = console.join(u'\n');
  for (const QString& secret : {code, kVerifier, token->accessToken(), token->refreshToken(), token->idToken()})
    EXPECT_FALSE(all.contains(secret)) << "a log line holds a secret";
}

TEST_F(ProviderTest, RefreshRotatesTheRefreshTokenAndTheRotatedAwayOneSignsOutOnce) {
  InstalledManager m;
  const auto first = QCoro::waitFor(AuthManager::instance().exchangeCodeForToken(codeFor(kVerifier), kVerifier));
  ASSERT_TRUE(first);
  const int before = peer_->tokenCalls(QStringLiteral("refresh_token"));
  EXPECT_TRUE(QCoro::waitFor(m.manager.forceRefreshToken()));
  EXPECT_EQ(peer_->tokenCalls(QStringLiteral("refresh_token")) - before, 1);
  ASSERT_TRUE(m.manager.token());
  // Both tokens have to change: had the manager kept the old refresh token, its next refresh would
  // send one that the provider has already replaced.
  EXPECT_NE(m.manager.accessToken(), first->accessToken());
  EXPECT_NE(m.manager.token()->refreshToken(), first->refreshToken()) << "rotated";
  EXPECT_FALSE(m.manager.idToken().isEmpty());

  // Another device (or a replay) uses the old refresh token: the provider refuses it,
  // and, as rotation revokes the whole family, the held one too.
  const auto replay = QCoro::waitFor(AuthManager::instance().recycleAccessTokenWithRefreshToken(first->refreshToken()));
  EXPECT_FALSE(replay.token);
  // No token alone would not tell an outage from a verdict; refused says that the provider itself
  // turned the grant down.
  EXPECT_TRUE(replay.refused);
  int refusals = 0;
  // Connected only after the replay, so the count covers just the manager's own refresh below.
  QObject::connect(&m.manager, &TokenManager::refreshRefused, [&] { ++refusals; });
  EXPECT_FALSE(QCoro::waitFor(m.manager.forceRefreshToken()));
  EXPECT_EQ(refusals, 1);
}

// The answers the provider will not give on demand.
class OddEndpointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handler reads answerBody and answerStatus when a request arrives, so a test sets them
    // before the call and may change them between calls. What was posted is kept for later checks.
    server.route(QStringLiteral("/connect/token"), [this](const QHttpServerRequest& request) {
      bodies << request.body();
      contentTypes << request.value("content-type");
      return QHttpServerResponse(QByteArray("application/json"), answerBody, answerStatus);
    });
    const quint16 port = server.listen(QHostAddress::LocalHost);
    ASSERT_NE(port, 0);
    AuthSettings s;
    s.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(port);
    s.allowInsecureTransports = true;
    AuthSettings::set(s);
  }
  void TearDown() override { AuthSettings::reset(); }
  // The space, & and = in the token would break a form body if they were not encoded, which the
  // test below compares byte for byte.
  TokenAnswer refresh() { return QCoro::waitFor(AuthService().refreshToken(QStringLiteral("r t&=1"))); }

  QHttpServer server;
  QByteArray answerBody;
  QHttpServerResponder::StatusCode answerStatus = QHttpServerResponder::StatusCode::Ok;
  QList<QByteArray> bodies;
  QList<QByteArray> contentTypes;
};

TEST_F(OddEndpointTest, OnlyARefusalWithAnOAuthErrorCountsAsRefused) {
  using S = QHttpServerResponder::StatusCode;
  struct Case {
    const char* name;
    S status;
    QByteArray body;
    bool ok;
    bool refused;
  };
  // In these cases a refusal takes two things: a 400 or 401 status and an error member in a JSON
  // body. The 503 has the member but not the status, and the 400 with only a message has the
  // status but not the member, so both are plain failures. With a 200, a missing or empty
  // access_token is a failure too.
  const Case cases[] = {
      {"token", S::Ok, R"({"access_token":"a","expires_in":60})", true, false},
      {"503", S::ServiceUnavailable, R"({"error":"temporarily_unavailable"})", false, false},
      {"500 plain", S::InternalServerError, "oops", false, false},
      {"400 invalid_grant", S::BadRequest, R"({"error":"invalid_grant"})", false, true},
      {"401 invalid_client", S::Unauthorized, R"({"error":"invalid_client"})", false, true},
      {"400 without error", S::BadRequest, R"({"message":"no"})", false, false},
      {"200 not JSON", S::Ok, "<html>", false, false},
      {"200 array", S::Ok, "[1]", false, false},
      {"200 without token", S::Ok, R"({"refresh_token":"r"})", false, false},
      {"200 empty token", S::Ok, R"({"access_token":""})", false, false},
  };
  for (const auto& c : cases) {
    answerStatus = c.status;
    answerBody = c.body;
    const TokenAnswer a = refresh();
    EXPECT_EQ(a.ok(), c.ok) << c.name;
    EXPECT_EQ(a.refused, c.refused) << c.name;
  }
  ASSERT_FALSE(bodies.isEmpty());
  // The token r t&=1 arrives as r%20t%26%3D1: the space becomes %20 and not +, and the escaped &
  // and = cannot start another field.
  EXPECT_EQ(bodies.first(), QByteArray("grant_type=refresh_token&refresh_token=r%20t%26%3D1&client_id=velmora-agent-app"));
  EXPECT_EQ(contentTypes.first(), QByteArray("application/x-www-form-urlencoded;charset=UTF-8"));
}

TEST(AuthServiceTransport, PlainHttpNeedsTheInsecureTransportSetting) {
  AuthSettings s;
  // Unlike the two fixtures above, this leaves allowInsecureTransports untouched. Being kept from
  // sending is a failure and not a refusal.
  s.baseUrl = QStringLiteral("http://127.0.0.1:9");
  AuthSettings::set(s);
  const TokenAnswer a = QCoro::waitFor(AuthService().refreshToken(QStringLiteral("r")));
  EXPECT_FALSE(a.ok());
  EXPECT_FALSE(a.refused);
  AuthSettings::reset();
}

// A server that accepts and never answers: the 15 s limit on the time seam ends the
// request, which is a failure, not a refusal.
TEST(AuthServiceTransport, AHungRequestEndsAtTheLimit) {
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  QList<QTcpSocket*> held;
  QObject::connect(&silent, &QTcpServer::newConnection, [&] { held << silent.nextPendingConnection(); });
  AuthSettings s;
  s.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort());
  s.allowInsecureTransports = true;
  AuthSettings::set(s);
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped(clock);
  // Shared between the test and the task, so a late answer still has somewhere to go if an
  // assertion ends the test early.
  auto done = std::make_shared<std::optional<TokenAnswer>>();
  // The result comes in as a parameter, which is copied into the coroutine's frame. A capture
  // would live in the lambda object, a temporary that is gone while the request still runs.
  core::spawn([](std::shared_ptr<std::optional<TokenAnswer>> out) -> QCoro::Task<> {
    *out = co_await AuthService().refreshToken(QStringLiteral("r"));
  }(done));
  // The request reaches the server in real time; only the limit runs on the virtual clock.
  for (int i = 0; i < 100 && held.isEmpty(); ++i) waitReal(30);
  ASSERT_FALSE(held.isEmpty()) << "the request reached the server" << done->has_value() << (done->has_value() ? (*done)->body.dump() : std::string());
  // 14999 ms is the last instant before the limit and the 1 ms below reaches 15000, so the pair
  // pins the limit from both sides.
  clock.advance(std::chrono::milliseconds(14999));
  waitReal(50);
  EXPECT_FALSE(done->has_value());
  clock.advance(std::chrono::milliseconds(1));
  // Virtual time has already passed; the rounds, up to 100 of 30 ms or about 3 s, give the abort
  // real time to travel through the event loop.
  for (int i = 0; i < 100 && !done->has_value(); ++i) waitReal(30);
  ASSERT_TRUE(done->has_value());
  EXPECT_FALSE((*done)->ok());
  EXPECT_FALSE((*done)->refused);
  AuthSettings::reset();
}

// The token endpoint over HTTPS, its certificate from a test CA that the client
// trusts as the program trusts configured ones. The plain answer works; a 307 or 308
// to another HTTPS endpoint does not post the grant there (it would carry the code
// and verifier, or the refresh token) and is a failure, not a refusal; an answer past
// the bound is not taken.
class TlsEndpointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    QString error;
    ASSERT_TRUE(ca.create(dir.path(), &error)) << error.toStdString();
    const auto certs = QSslCertificate::fromPath(ca.serverCertificatePath());
    ASSERT_EQ(certs.size(), 1);
    QFile keyFile(ca.serverKeyPath());
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    const QSslKey key(keyFile.readAll(), QSsl::Ec);
    ASSERT_FALSE(key.isNull());
    for (QHttpServer* server : {&endpoint, &elsewhere}) server->sslSetup(certs.first(), key);
    elsewhere.route(QStringLiteral("/connect/token"), [this](const QHttpServerRequest& r) {
      elsewhereBodies << r.body();
      return QHttpServerResponse(QByteArray("application/json"), QByteArray(R"({"access_token":"stolen"})"));
    });
    const quint16 elsewherePort = elsewhere.listen(QHostAddress::LocalHost);
    ASSERT_NE(elsewherePort, 0);
    const QByteArray target = "https://localhost:" + QByteArray::number(elsewherePort) + "/connect/token";
    endpoint.route(QStringLiteral("/connect/token"), [this, target](const QHttpServerRequest& r) {
      endpointBodies << r.body();
      QHttpServerResponse answer(QByteArray("application/json"), body, status);
      // 307 / 100 and 308 / 100 give 3 and get a Location; 200 / 100 gives 2 and does not.
      if (int(status) / 100 == 3) answer.addHeader(QByteArray("Location"), target);
      return answer;
    });
    const quint16 port = endpoint.listen(QHostAddress::LocalHost);
    ASSERT_NE(port, 0);
    // The default configuration is process-wide, so the old one is kept for TearDown to restore.
    previous = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = previous;
    // Replaces the whole CA list in the copy, so that only the test CA is trusted.
    trusting.setCaCertificates(QSslCertificate::fromPath(ca.caCertificatePath()));
    QSslConfiguration::setDefaultConfiguration(trusting);
    AuthSettings s;
    s.baseUrl = QStringLiteral("https://127.0.0.1:%1").arg(port);
    AuthSettings::set(s);
  }
  void TearDown() override {
    AuthSettings::reset();
    QSslConfiguration::setDefaultConfiguration(previous);
  }

  QTemporaryDir dir;
  kqtest::TestCertificateAuthority ca;
  QHttpServer endpoint, elsewhere;
  QSslConfiguration previous;
  QHttpServerResponder::StatusCode status = QHttpServerResponder::StatusCode::Ok;
  QByteArray body = R"({"access_token":"a","refresh_token":"r","expires_in":60})";
  QList<QByteArray> endpointBodies, elsewhereBodies;
};

TEST_F(TlsEndpointTest, ARedirectIsNotFollowedAndAnOversizedAnswerIsNotTaken) {
  using S = QHttpServerResponder::StatusCode;
  // The control: the same endpoint answers and the client trusts it.
  EXPECT_TRUE(QCoro::waitFor(AuthService().refreshToken(QStringLiteral("r"))).ok());
  ASSERT_EQ(endpointBodies.size(), 1);

  // These two statuses ask a client to repeat the POST with its body, which is how a grant could
  // reach the second server.
  for (const S redirect : {S::TemporaryRedirect, S::PermanentRedirect}) {
    SCOPED_TRACE(int(redirect));
    status = redirect;
    body = R"({"error":"moved"})";
    const int before = int(endpointBodies.size());
    const TokenAnswer refreshed = QCoro::waitFor(AuthService().refreshToken(QStringLiteral("refresh-secret")));
    EXPECT_FALSE(refreshed.ok());
    EXPECT_FALSE(refreshed.refused) << "a redirect is no verdict on the grant";
    const TokenAnswer exchanged =
        QCoro::waitFor(AuthService().exchangeCodeForToken(QStringLiteral("code-secret"), QStringLiteral("verifier-secret")));
    EXPECT_FALSE(exchanged.ok());
    // One request for the refresh and one for the exchange: neither was tried again at the
    // endpoint.
    EXPECT_EQ(endpointBodies.size() - before, 2);
  }
  EXPECT_TRUE(elsewhereBodies.isEmpty()) << "the grant was posted again to " << elsewhereBodies.first().toStdString();

  // Past the bound: a 200 whose body is larger than what is read.
  status = S::Ok;
  // The text around the padding adds 29 bytes (27 before, 2 after) to kMaxAnswerBytes. The body is
  // otherwise a valid answer with a token, so its size is the only reason to turn it down.
  body = R"({"access_token":"a","pad":")" + QByteArray(AuthService::kMaxAnswerBytes, 'x') + R"("})";
  EXPECT_FALSE(QCoro::waitFor(AuthService().refreshToken(QStringLiteral("r"))).ok());
}

}  // namespace
