// The sign-out page's flow with a scripted web view, the real loopback listener on
// a free port and the token manager over memory storage.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>

#include "fake_web_view.h"
#include "features/auth/domain/sign_out_flow.h"
#include "loggers/log_output.h"
#include "managers/token_manager.h"
#include "services/auth_settings.h"

using auth::SignOutFlow;
using authtest::FakeWebView;
using managers::TokenManager;

namespace {

// These tests run in real time, without a virtual clock, so each wait has to be long enough for
// the work it covers.
void pump(int ms = 50) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The token manager really deletes from memory storage, so a test can check the cleanup itself, by
// removals, cookie clears and hook calls, and not just the completed signal.
class SignOutFlowTest : public ::testing::Test {
 protected:
  SignOutFlowTest() {
    TokenManager::setInstance(&manager);
    services::AuthSettings s;
    s.baseUrl = QStringLiteral("https://id.example.com");
    services::AuthSettings::set(s);
    manager.addSignOutHook([this]() -> QCoro::Task<> {
      ++hooks;
      co_return;
    });
  }
  ~SignOutFlowTest() override {
    TokenManager::setInstance(nullptr);
    services::AuthSettings::reset();
  }
  // Starts the save without pumping events. Tests that start the flow straight afterwards count on
  // the ID token being readable by then.
  void holdToken(const QString& idToken) {
    const models::Token t(QStringLiteral("acc"), QStringLiteral("ref"), idToken, 3600,
                          core::DateTime::now().add(std::chrono::hours(1)), QStringLiteral("prod"));
    core::spawn(manager.setToken(t));
  }
  std::unique_ptr<SignOutFlow> makeFlow(bool withView = true) {
    SignOutFlow::Ports ports;
    ports.listenerPort = 0;
    // Without a web view the port stays an empty function, and the flow has to cope with that.
    if (withView)
      ports.makeWebView = [this]() -> std::unique_ptr<web_view::WebView> {
        auto v = std::make_unique<FakeWebView>();
        view = v.get();
        return v;
      };
    auto flow = std::make_unique<SignOutFlow>(ports);
    // Connected before start(), because with no ID token or no web view the flow completes without
    // any report from the test.
    QObject::connect(flow.get(), &SignOutFlow::completed, [this] { ++completions; });
    flow->start();
    pump();
    return flow;
  }

  QStringList console;
  loggers::ScopedConsoleSink sink{[this](const QString& l) { console << l; }};
  std::shared_ptr<secure_storage::MemorySecureStorage> storage = std::make_shared<secure_storage::MemorySecureStorage>();
  TokenManager manager{managers::TokenManagerPorts{storage, nullptr, {}, {}, {}}};
  FakeWebView* view = nullptr;
  int completions = 0;
  int hooks = 0;
};

TEST_F(SignOutFlowTest, OneEndSessionRequestAndOneCompletionThoughEverySourceFires) {
  holdToken(QStringLiteral("the.id.token"));
  auto flow = makeFlow();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->agent, QStringLiteral("Kestrelio"));
  ASSERT_EQ(view->loads.size(), 1);
  EXPECT_EQ(view->loads[0].toString(),
            QStringLiteral("https://id.example.com/connect/endsession?id_token_hint=the.id.token"));
  EXPECT_EQ(completions, 0) << "nothing reported yet";

  // Three signs of the end follow: the end-session address, the logout page and a request to the
  // listener. The first has to win and the others change nothing.
  view->report(QStringLiteral("https://id.example.com/connect/endsession?id_token_hint=the.id.token"));
  view->report(QStringLiteral("https://id.example.com/Account/Logout?x=1"));
  QTcpSocket s;
  // The port was chosen by the system, so it is asked of the flow.
  s.connectToHost(QHostAddress::LocalHost, flow->listenerPort());
  ASSERT_TRUE(s.waitForConnected(3000));
  s.write("GET /?x=1 HTTP/1.1\r\n\r\n");
  pump(200);
  EXPECT_EQ(completions, 1);
  // One completed signal could hide a cleanup that ran twice, so its steps are counted as well.
  EXPECT_EQ(storage->removes, 1);
  EXPECT_EQ(view->cookieClears, 1);
  EXPECT_EQ(hooks, 1);
  EXPECT_FALSE(storage->entries.contains(QStringLiteral("token")));
  EXPECT_EQ(manager.idToken(), QString());
  EXPECT_FALSE(console.join(u'\n').contains(QStringLiteral("the.id.token"))) << "the ID token is never logged";
}

TEST_F(SignOutFlowTest, ACapitalLogoutUrlCompletesToo) {
  holdToken(QStringLiteral("idt"));
  auto flow = makeFlow();
  // No end-session address is reported before this one, so the completion can come from the logout
  // page alone.
  view->report(QStringLiteral("https://id.example.com/Account/Logout"));
  pump();
  EXPECT_EQ(completions, 1);
}

TEST_F(SignOutFlowTest, WithoutAnIdTokenNothingIsSentAndItCompletesAtOnce) {
  auto flow = makeFlow();
  ASSERT_TRUE(view);
  // There is no token to name in the request, so no page is loaded and none will be reported;
  // waiting for one would leave the user on this page. The cookies are cleared all the same.
  EXPECT_TRUE(view->loads.isEmpty());
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(view->cookieClears, 1);
}

TEST_F(SignOutFlowTest, AFailingDeleteStillCompletes) {
  holdToken(QStringLiteral("idt"));
  // The delete fails, yet the flow must still report completion, or the user would be stuck here;
  // the log keeps the cause.
  storage->failRemove = true;
  auto flow = makeFlow();
  view->report(QStringLiteral("https://id.example.com/connect/endsession"));
  pump();
  EXPECT_EQ(completions, 1);
  EXPECT_TRUE(console.join(u'\n').contains(QStringLiteral("Logout cleanup error: ")));
}

TEST_F(SignOutFlowTest, AFailingCookieClearStillDeletesTheTokenAndCompletes) {
  holdToken(QStringLiteral("idt"));
  auto flow = makeFlow();
  // Can be set only now, as the web view is made by the flow. That is early enough, since the
  // cookies are cleared after the report below.
  view->failCookies = true;
  view->report(QStringLiteral("https://id.example.com/connect/endsession"));
  pump();
  EXPECT_EQ(completions, 1);
  // The cookies and the token are cleaned up independently: a failure of the first must not leave
  // the second in storage.
  EXPECT_EQ(storage->removes, 1);
  EXPECT_TRUE(console.join(u'\n').contains(QStringLiteral("⚠️ Cookie clear failed: "))) << console.join(u'\n').toStdString();
}

TEST_F(SignOutFlowTest, WithoutAWebViewItCompletes) {
  holdToken(QStringLiteral("idt"));
  auto flow = makeFlow(false);
  // With nothing to load or report the end-session page, the flow goes straight to the local
  // cleanup.
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(storage->removes, 1);
}

TEST_F(SignOutFlowTest, APageLeftBeforeCompletionSendsNothing) {
  holdToken(QStringLiteral("idt"));
  auto flow = makeFlow();
  // Destroys the flow as leaving the page would. The pump then gives any step still queued the
  // chance to signal wrongly.
  flow.reset();
  pump();
  EXPECT_EQ(completions, 0);
}

// A token whose save was put off (the desktop asleep) or failed is still owed when the
// user signs out: the next resume or wake must not write it back and sign them in again.
TEST_F(SignOutFlowTest, ATokenStillOwedToTheKeyringStaysGoneAfterTheSignOut) {
  struct Case {
    const char* name;
    bool asleep;  // put off while asleep; else the keyring refused the write
  };
  // Both cases use the same manager and storage, so each pass has to put back what it changed.
  for (const Case& c : {Case{"put off while asleep", true}, Case{"refused by the keyring", false}}) {
    SCOPED_TRACE(c.name);
    managers::ManualSleepSource sleep;
    manager.setSleepSource(&sleep);
    holdToken(QStringLiteral("idt"));
    // The first token is really saved, so the sign-out has both a stored token and an owed one to
    // get rid of.
    pump();
    ASSERT_TRUE(storage->entries.contains(QStringLiteral("token")));
    const models::Token next(QStringLiteral("acc-next"), QStringLiteral("ref"), QStringLiteral("idt"), 3600,
                             core::DateTime::now().add(std::chrono::hours(1)), QStringLiteral("prod"));
    if (c.asleep)
      sleep.setSleeping(true);
    else
      storage->failing = true;
    core::spawn(manager.setToken(next));
    pump();
    // Storage works again before the sign-out, so a later attempt to write the owed token would
    // succeed and be seen below.
    storage->failing = false;
    ASSERT_TRUE(manager.pendingToken().has_value());

    // The counter belongs to the test, not to the pass, so the second case starts it again.
    completions = 0;
    auto flow = makeFlow();
    view->report(QStringLiteral("https://id.example.com/connect/endsession"));
    pump();
    ASSERT_EQ(completions, 1);

    // Back from sleep, and back to the foreground.
    sleep.setSleeping(false);
    // Waking and resuming are two separate occasions to save an owed token, so both are tried. The
    // longer pump leaves time for a delayed save to show itself.
    core::spawn(manager.onResumed());
    pump(1000);
    EXPECT_FALSE(storage->entries.contains(QStringLiteral("token")));
    EXPECT_EQ(manager.accessToken(), QString());
    EXPECT_FALSE(manager.pendingToken().has_value());
    // The manager outlives this pass and sleep does not, so the pointer is taken back before sleep
    // is destroyed.
    manager.setSleepSource(nullptr);
  }
}

}  // namespace
