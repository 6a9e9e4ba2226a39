// The sign-in flow against the OpenID provider: the test plays the web view, walks
// the provider's login form over HTTP with the flow's own challenge and state, and
// reports the URLs a browser would. Exchanges are counted at the provider.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include "../fake_web_view.h"
#include "features/auth/domain/sign_in_flow.h"
#include "loggers/log_output.h"
#include "managers/token_manager.h"
#include "oidc_peer.h"
#include "services/auth_settings.h"

using auth::SignInFlow;
using authtest::FakeWebView;
using managers::TokenManager;

namespace {

// Runs the event loop for the whole of ms, with no condition that ends it early. The flow's
// network replies and timers get their turn only while events are processed, so a check that
// something did not happen holds for the time pumped and no longer.
void pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// One provider serves the whole suite through the static peer_, while the settings, token manager,
// storage and captured log are set up anew for each test.
class SignInFlowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { peer_ = new kqtest::OidcPeer(); }
  static void TearDownTestSuite() {
    delete peer_;
    peer_ = nullptr;
  }
  // A failed ASSERT here keeps the test body from running, so a provider that did not start gives
  // one clear message instead of a run of later failures.
  void SetUp() override {
    ASSERT_TRUE(peer_->error().isEmpty()) << peer_->error().toStdString();
    services::AuthSettings s;
    s.baseUrl = peer_->issuer();
    s.allowInsecureTransports = true;
    services::AuthSettings::set(s);
    TokenManager::setInstance(&manager);
  }
  // Runs while the members still exist, so the global pointer to manager is cleared before manager
  // itself is destroyed.
  void TearDown() override {
    TokenManager::setInstance(nullptr);
    services::AuthSettings::reset();
  }
  // No port: the listener takes the configured redirect's.
  std::unique_ptr<SignInFlow> startFlow(std::optional<quint16> listenerPort = quint16(0)) {
    // The default port 0 lets the system pick a free one. That is enough for tests in which the
    // fake web view reports the redirect itself and nobody has to reach the listener.
    SignInFlow::Ports ports;
    ports.listenerPort = listenerPort;
    ports.hasNetwork = []() -> QCoro::Task<bool> { co_return true; };
    ports.makeWebView = [this]() -> std::unique_ptr<web_view::WebView> {
      auto v = std::make_unique<FakeWebView>();
      // The flow owns the web view; view is borrowed, points to the newest one made, and must not
      // be used once the flow has dropped it.
      view = v.get();
      return v;
    };
    auto flow = std::make_unique<SignInFlow>(ports);
    // Connected before start(), so that a signal sent early in the flow is counted too.
    QObject::connect(flow.get(), &SignInFlow::loggedIn, [this] { ++loggedIn; });
    flow->start();
    // Time for the first attempt to make its web view and load the authorise page, which tests
    // read straight after this returns.
    pump(300);
    return flow;
  }
  // The provider's redirect for the flow's current attempt.
  QUrl redirectFor(const SignInFlow& flow) {
    // The challenge comes from the page last loaded and the state from the flow, so both belong to
    // the same attempt. Call it after a load, as last() needs a non-empty list, and again for a
    // new attempt, whose state differs.
    const QUrlQuery q(view->loads.last());
    return peer_->signInByHttp(QStringLiteral("agent1"), q.queryItemValue(QStringLiteral("code_challenge")),
                               flow.state());
  }
  // The count runs on over the whole suite, as the provider does, so tests take it beforehand and
  // compare the difference.
  int exchanges() { return peer_->tokenCalls(QStringLiteral("authorization_code")); }

  static kqtest::OidcPeer* peer_;
  QStringList console;
  // Declared after console, which its lambda writes to, and before the manager: members are
  // destroyed in reverse, so a line logged by a dying manager still finds both alive.
  loggers::ScopedConsoleSink sink{[this](const QString& l) { console << l; }};
  std::shared_ptr<secure_storage::MemorySecureStorage> storage = std::make_shared<secure_storage::MemorySecureStorage>();
  // Shares storage with the fixture, so tests can read what was saved. It has to stay below
  // storage, because members are initialised in the order of declaration.
  TokenManager manager{managers::TokenManagerPorts{storage, nullptr, []() -> QCoro::Task<bool> { co_return true; }, {}, {}}};
  FakeWebView* view = nullptr;
  int loggedIn = 0;
};
kqtest::OidcPeer* SignInFlowTest::peer_ = nullptr;

TEST_F(SignInFlowTest, TheExactRedirectIsExchangedOnceThoughReportedTwice) {
  auto flow = startFlow();
  ASSERT_TRUE(view);
  ASSERT_EQ(view->loads.size(), 1);
  EXPECT_EQ(view->agent, QStringLiteral("Kestrelio"));
  const QUrl redirect = redirectFor(*flow);
  ASSERT_TRUE(redirect.isValid());
  const int before = exchanges();
  // Another provider's callback that even carries the right state: only its address tells it from
  // the redirect. It must neither be exchanged nor reset the attempt.
  QUrl federated(QStringLiteral("https://idp.example.org/signin-oidc"));
  federated.setQuery(QStringLiteral("code=federated&state=") + flow->state());
  view->report(federated.toString());
  view->report(redirect.toString());
  // No events are pumped between the reports, so the repeat arrives before the first exchange can
  // have been answered.
  view->report(redirect.toString());
  pump(1500);
  EXPECT_EQ(exchanges() - before, 1);
  EXPECT_EQ(loggedIn, 1);
  EXPECT_EQ(flow->attempts(), 1) << "no reset";
  const Json stored = *core::parseJson(storage->entries.value(QStringLiteral("token")));
  // An exact count, so that a field added to or dropped from the stored form is noticed.
  EXPECT_EQ(stored.size(), 6u);
  // An empty string is found in any text, so the two checks below also fail if the redirect has no
  // code or the manager has no access token.
  const QString all = console.join(u'\n');
  EXPECT_FALSE(all.contains(QUrlQuery(redirect).queryItemValue(QStringLiteral("code")))) << "the code is never logged";
  EXPECT_FALSE(all.contains(manager.accessToken()));
}

// The listener takes the port of the configured redirect (the local stack gives each of
// its runs its own), and the sign-in page's web view is sent there.
TEST_F(SignInFlowTest, TheListenerBindsThePortOfTheConfiguredRedirect) {
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  // Read before close(), since a server that is not listening reports port 0. Closing then frees
  // the port for the flow's listener.
  const quint16 port = probe.serverPort();
  probe.close();
  // Starts from the current settings to keep the provider's address from SetUp(); the redirect
  // alone changes.
  services::AuthSettings s = services::AuthSettings::current();
  s.redirectUri = QStringLiteral("http://127.0.0.1:%1/").arg(port);
  services::AuthSettings::set(s);
  auto flow = startFlow(std::nullopt);
  ASSERT_TRUE(view);
  EXPECT_EQ(QUrlQuery(view->loads.last()).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded),
            QStringLiteral("http://127.0.0.1:%1/").arg(port));
  QTcpSocket c;
  c.connectToHost(QHostAddress::LocalHost, port);
  ASSERT_TRUE(c.waitForConnected(3000)) << "nothing listens on the redirect's port " << port;
  c.write("GET / HTTP/1.1\r\n\r\n");
  QByteArray page;
  QElapsedTimer t;
  t.start();
  // The listener can answer only while events are pumped, and the page may come in pieces, so this
  // reads until the closing tag or for 3 s.
  while (!page.contains("</html>") && t.elapsed() < 3000) {
    pump(20);
    page += c.readAll();
  }
  EXPECT_TRUE(page.contains("Kestrelio OAuth Server")) << page.toStdString();
}

// The log of a sign-in: the authorise URL without the attempt's state (a redirect
// forged from the log would carry it), and a request path sent to the listener with
// its control characters escaped, so it cannot start a line of its own.
TEST_F(SignInFlowTest, TheLogHoldsNeitherTheStateNorAForgedLine) {
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  const quint16 port = probe.serverPort();
  probe.close();
  auto flow = startFlow(port);
  ASSERT_TRUE(view);
  ASSERT_FALSE(flow->state().isEmpty());
  QString authLine;
  for (const QString& l : console)
    if (l.contains(QStringLiteral("Login authUrl: "))) authLine = l;
  ASSERT_FALSE(authLine.isEmpty()) << console.join(u'\n').toStdString();
  // The challenge parameters follow the state in the real URL, so finding them here shows that the
  // state was taken out and the line was not simply cut off there.
  EXPECT_TRUE(authLine.contains(QStringLiteral("&code_challenge_method=S256&code_challenge="))) << authLine.toStdString();
  EXPECT_FALSE(authLine.contains(QStringLiteral("state="))) << authLine.toStdString();
  EXPECT_FALSE(console.join(u'\n').contains(flow->state()));
  EXPECT_TRUE(view->loads.last().toString().contains(QStringLiteral("state=") + flow->state())) << "only the log lacks it";

  QTcpSocket s;
  s.connectToHost(QHostAddress::LocalHost, port);
  ASSERT_TRUE(s.waitForConnected(3000));
  // %0A and %0D%0A decode to line breaks and %20 to a space. Logged as they are, the text after
  // the first break would look like a new entry with its own time.
  s.write("GET /cb%0A2024-01-01%2000:00:00.000000,%20forged%0D%0A HTTP/1.1\r\n\r\n");
  s.flush();
  pump(500);
  EXPECT_TRUE(console.join(u'\n').contains(
      QStringLiteral("Received request: /cb\\x0a2024-01-01 00:00:00.000000, forged\\x0d\\x0a")))
      << console.join(u'\n').toStdString();
  for (const QString& l : console) EXPECT_FALSE(l.startsWith(QStringLiteral("2024-01-01"))) << "a forged line";
}

TEST_F(SignInFlowTest, AWrongStateIsRejectedWithoutAnExchangeAndANewAttemptStarts) {
  auto flow = startFlow();
  ASSERT_TRUE(view);
  QUrl redirect = redirectFor(*flow);
  ASSERT_TRUE(redirect.isValid());
  QUrlQuery q(redirect);
  // The old state goes first, as addQueryItem() appends and a doubled state would be refused for
  // that reason alone. The code stays genuine, so zero exchanges shows that the state is checked
  // before the code is used.
  q.removeAllQueryItems(QStringLiteral("state"));
  q.addQueryItem(QStringLiteral("state"), QStringLiteral("forged"));
  redirect.setQuery(q);
  QStringList toasts;
  QObject::connect(flow.get(), &SignInFlow::toast, [&](const QString& t) { toasts << t; });
  const int before = exchanges();
  view->report(redirect.toString());
  // Long enough for the rejection and for the short wait before the next attempt.
  pump(800);
  EXPECT_EQ(exchanges() - before, 0);
  EXPECT_EQ(loggedIn, 0);
  EXPECT_TRUE(console.join(u'\n').contains(QStringLiteral("Auth callback error: Invalid authentication response")));
  EXPECT_TRUE(toasts.contains(QStringLiteral(
      "No internet connection found! The app will attempt to log in again when your connection is restored.")));
  EXPECT_EQ(flow->attempts(), 2) << "a new attempt with a new state";
}

TEST_F(SignInFlowTest, WithAForeignListenerOnThePortTheRedirectIsStoppedAndStillExchanged) {
  // Holds the port for the whole test, so the flow's own listener cannot bind it.
  QTcpServer foreign;
  ASSERT_TRUE(foreign.listen(QHostAddress::LocalHost, 0));
  auto flow = startFlow(foreign.serverPort());
  ASSERT_TRUE(view);
  EXPECT_TRUE(console.join(u'\n').contains(QStringLiteral("Error starting local server: ")));
  // The blocked address is the configured redirect, not the port tried above. The web view must
  // stop there, as whatever answers at that address is not the flow's listener.
  EXPECT_EQ(view->blocked, QUrl(QStringLiteral("http://127.0.0.1:4000/")));
  const QUrl redirect = redirectFor(*flow);
  const int before = exchanges();
  view->report(redirect.toString());
  pump(1500);
  EXPECT_GE(view->stops, 1);
  // The code is taken from the URL the web view reports, so the exchange does not depend on the
  // listener.
  EXPECT_EQ(exchanges() - before, 1);
  EXPECT_EQ(loggedIn, 1);
}

}  // namespace
