// The sign-in, sign-out and splash pages over scripted web views, offscreen, on the
// virtual clock: what each page shows for the flow's flags, the retry view, the
// back button, the 12 s and 15 s limits, the sign-out cover and the splash's growth.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>

#include "../fake_web_view.h"
#include "components/kestrelio_purple_overlay.h"
#include "core/time/virtual_clock.h"
#include "features/auth/presentation/login_screen.h"
#include "features/auth/presentation/logout_screen.h"
#include "features/auth/presentation/splash_screen.h"
#include "loggers/log_output.h"
#include "managers/token_manager.h"
#include "services/auth_settings.h"

using auth::LoginScreen;
using auth::LogoutScreen;
using authtest::FakeWebView;
using authtest::LoadGate;
using core::time::Millis;
using managers::TokenManager;

namespace {

constexpr qint64 kNow = 1'700'000'000'000'000LL;
const QString kNoNetwork = QStringLiteral("No internet connection. Please check your network.");
const QString kCannotLoad = QStringLiteral("Unable to load login page. Check your network.");
const QString kCallbackFailed =
    QStringLiteral("No internet connection found! The app will attempt to log in again when your connection is restored.");

// The clock is virtual, so waits of seconds pass at once and exactly; nothing timed happens until
// a test moves it.
class AuthPagesTest : public ::testing::Test {
 protected:
  AuthPagesTest() {
    TokenManager::setInstance(&manager);
    services::AuthSettings s;
    s.baseUrl = QStringLiteral("https://id.example.com");
    services::AuthSettings::set(s);
  }
  ~AuthPagesTest() override {
    // An attempt may still be held at a gate, and the network check reads fixture members when it
    // resumes. Both gates therefore open while the members still exist.
    gate.release();
    netGate.release();
    TokenManager::setInstance(nullptr);
    services::AuthSettings::reset();
  }

  // Builds and shows the page at 400 by 700, the size the geometry checks count on. The attempt
  // itself begins only when the test moves the clock, usually through settle().
  std::unique_ptr<LoginScreen> login(bool hangLoads = false) {
    LoginScreen::Ports ports;
    ports.flow.listenerPort = 0;
    ports.flow.hasNetwork = [this]() -> QCoro::Task<bool> {
      // Checks are numbered from 1, so the default holdProbe of 0 holds none. online is read after
      // the wait, so a held check answers with the value at the time of its release.
      if (++probes == holdProbe) co_await netGate.wait();
      co_return online;
    };
    ports.flow.makeWebView = [this, hangLoads]() -> std::unique_ptr<web_view::WebView> {
      // With hangLoads, each web view of the page gets the gate, and its loads stay unfinished
      // until the gate opens.
      auto v = std::make_unique<FakeWebView>(true, hangLoads ? &gate : nullptr);
      view = v.get();
      ++views;
      return v;
    };
    ports.loggedIn = [this] { ++loggedIn; };
    ports.showToast = [this](const QString& t) { toasts << t; };
    auto page = std::make_unique<LoginScreen>(std::move(ports));
    page->resize(400, 700);
    page->show();
    return page;
  }
  // Start-up: the queued start, the 100 ms before a web view is made.
  void settle() {
    // Has to come first: the queued start is what sets the 100 ms wait that the next line runs
    // out.
    clock.flush();
    clock.advance(Millis(100));
  }
  // Takes null as not shown, because the page has no overlay object at times. isVisible() is also
  // false when a parent is hidden.
  static bool shown(QWidget* w) { return w && w->isVisible(); }

  // The clock and its scope come first, so the members below are created under virtual time and
  // destroyed before it ends.
  core::time::VirtualClock clock{kNow};
  core::time::ScopedClock scoped{clock};
  QStringList console;
  loggers::ScopedConsoleSink sink{[this](const QString& l) { console << l; }};
  std::shared_ptr<secure_storage::MemorySecureStorage> storage = std::make_shared<secure_storage::MemorySecureStorage>();
  TokenManager manager{managers::TokenManagerPorts{storage, nullptr, {}, {}, {}}};
  LoadGate gate;
  LoadGate netGate;  // holds the network check numbered holdProbe
  int holdProbe = 0;
  int probes = 0;
  FakeWebView* view = nullptr;
  bool online = true;
  int views = 0;
  int loggedIn = 0;
  QStringList toasts;
};

TEST_F(AuthPagesTest, EachPageOfTheDialogueIsDrawnFromTheFlowsFlags) {
  auto page = login();
  // Before the web view exists: the cover alone, plain (no code is being exchanged).
  clock.flush();
  ASSERT_TRUE(page->overlay());
  EXPECT_TRUE(shown(page->overlay()));
  EXPECT_FALSE(shown(page->retryView()));
  settle();
  ASSERT_TRUE(view);
  ASSERT_EQ(view->loads.size(), 1);
  QWidget* surface = view->widget();
  ASSERT_TRUE(surface);
  EXPECT_EQ(surface->parentWidget(), page->webArea()) << "the web view sits in the page's web area";

  struct Case {
    const char* url;
    bool overlay;
    bool logo;  // the cover's logo and spinner (a code is being exchanged)
    bool back;
    bool viewShown;
    int top;
  };
  // The rows run in order on one page and build on each other: the third brings the cover back
  // over a page already shown, and the fourth must lift it again. A top of 28 leaves a strip for
  // the back button and a web view 700 - 28 = 672 high.
  const Case cases[] = {
      {"https://id.example.com/Account/Login?ReturnUrl=%2Fconnect", false, false, false, true, 0},
      {"https://id.example.com/Account/ForgotPassword", false, false, true, true, 28},
      {"https://id.example.com/connect/checksession", true, false, true, false, 0},
      {"https://id.example.com/Account/Login?ReturnUrl=again", false, false, false, true, 0},
  };
  for (const Case& c : cases) {
    // The clock is not moved between the report and the checks, so the page has to follow the
    // flow's flags within the report itself.
    view->report(QString::fromLatin1(c.url));
    SCOPED_TRACE(c.url);
    EXPECT_EQ(shown(page->overlay()), c.overlay);
    EXPECT_EQ(shown(page->backButton()), c.back);
    EXPECT_EQ(surface->isVisible(), c.viewShown);
    if (c.viewShown) {
      EXPECT_EQ(surface->geometry(), QRect(0, c.top, 400, 700 - c.top));
      EXPECT_TRUE(page->webArea()->autoFillBackground()) << "white behind a shown page";
    } else {
      EXPECT_FALSE(page->webArea()->autoFillBackground()) << "see-through while loading";
    }
    if (c.back) {
      EXPECT_EQ(page->backButton()->geometry().topLeft(), QPoint(0, 0));
      const int before = view->backs;
      page->backButton()->click();
      EXPECT_EQ(view->backs, before + 1);
    }
    EXPECT_FALSE(shown(page->retryView()));
  }
  EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u'|').toStdString();

  // The redirect with another attempt's state: the logo cover slides in, the
  // failure toast, no sign-in, and a new attempt with a new state.
  const QString firstState = page->flow()->state();
  view->report(QStringLiteral("http://127.0.0.1:4000/?code=abc&state=not-this-one"));
  ASSERT_TRUE(page->overlay());
  EXPECT_TRUE(shown(page->overlay()));
  // The clock has stood still since the report, so the slide is at its very start, one full width
  // off.
  EXPECT_EQ(page->overlay()->slideOffset(), 1.0) << "slides in from the right";
  EXPECT_FALSE(shown(page->backButton()));
  EXPECT_EQ(toasts, QStringList{kCallbackFailed});
  // 150 ms until the next attempt starts, then 100 ms until its web view is made. The second wait
  // is set during this advance and still runs out in it.
  clock.advance(Millis(150 + 100));
  EXPECT_EQ(views, 2);
  EXPECT_NE(page->flow()->state(), firstState);
  EXPECT_EQ(loggedIn, 0);
}

TEST_F(AuthPagesTest, OfflineShowsTheRetryViewUntilRetryIsPressed) {
  online = false;
  auto page = login();
  settle();
  // The network is checked before a web view is made, so an offline start makes none.
  EXPECT_EQ(views, 0);
  EXPECT_TRUE(shown(page->retryView()));
  EXPECT_FALSE(shown(page->webArea()));
  // The cover is gone altogether, not just hidden, so it cannot lie over the Retry button.
  EXPECT_FALSE(page->overlay());
  const auto labels = page->retryView()->findChildren<QLabel*>();
  QStringList texts;
  for (auto* l : labels) texts << l->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("Failed to load login page"))) << texts.join(u'|').toStdString();
  auto* retry = page->retryView()->findChild<QAbstractButton*>(QStringLiteral("loginRetryButton"));
  ASSERT_TRUE(retry);
  EXPECT_EQ(toasts, QStringList{kNoNetwork});
  // Still there much later: nothing retries on its own.
  clock.advance(Millis(60'000));
  EXPECT_TRUE(shown(page->retryView()));
  EXPECT_EQ(views, 0);

  // Set before the click, so that the new attempt's network check succeeds.
  online = true;
  retry->click();
  clock.advance(Millis(150));
  clock.advance(Millis(100));
  ASSERT_EQ(views, 1);
  ASSERT_EQ(view->loads.size(), 1);
  EXPECT_TRUE(view->loads[0].toString().startsWith(QStringLiteral("https://id.example.com/connect/authorize?")));
  EXPECT_FALSE(shown(page->retryView()));
  EXPECT_TRUE(shown(view->widget()));
}

TEST_F(AuthPagesTest, AWebViewDisposedWhileItsAttemptWaitsForTheNetworkIsNotUsed) {
  auto page = login();
  settle();
  ASSERT_EQ(views, 1);
  ASSERT_EQ(probes, 2);  // one before the view is made, one before the request
  // The next attempt's second check is held; its web view fails meanwhile.
  holdProbe = 4;
  // The second attempt makes checks 3 and 4. Check 3 passes and the web view is made; check 4
  // waits at netGate, which leaves the attempt between making its web view and loading the page.
  page->flow()->retry();
  clock.advance(Millis(150 + 100));
  ASSERT_EQ(views, 2);
  ASSERT_EQ(probes, 4);
  // Kept apart because view moves on to the third web view. It must not be used once the failure
  // below has been handled, as the flow disposes of it.
  FakeWebView* second = view;
  EXPECT_EQ(second->loads.size(), 0) << "waiting for the network";
  // The failure starts a third attempt. Its checks are numbered 5 and 6, so they pass the gate
  // that still holds check 4.
  Q_EMIT second->failed(QStringLiteral("render process ended"));
  clock.advance(Millis(150 + 100));
  clock.flush();
  netGate.release();  // the old attempt resumes after its view is gone
  clock.flush();
  ASSERT_EQ(views, 3);
  // If the resumed attempt did not notice that its own web view is gone, it could load into the
  // newest one as well and make this 2.
  EXPECT_EQ(view->loads.size(), 1) << "only the newest view loads the authorise page";
  EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u'|').toStdString();
}

TEST_F(AuthPagesTest, AnAuthorisePageNotLoadedIn12sStartsANewAttempt) {
  auto page = login(/*hangLoads=*/true);
  settle();
  ASSERT_EQ(views, 1);
  // One millisecond short of the limit, to show that it does not fire early; the single step below
  // then completes the 12,000 ms.
  clock.advance(Millis(11'999));
  EXPECT_TRUE(toasts.isEmpty());
  EXPECT_TRUE(shown(page->overlay()));
  clock.advance(Millis(1));
  EXPECT_EQ(toasts, QStringList{kCannotLoad});
  // The toast speaks only of the network, so the log has to name the timeout as the cause.
  EXPECT_TRUE(console.join(u'\n').contains(QStringLiteral("Auth start failure: ")));
  EXPECT_TRUE(console.join(u'\n').contains(QStringLiteral("Auth page load timeout")));
  clock.advance(Millis(150 + 100));
  EXPECT_EQ(views, 2) << "a new attempt with a new web view";
}

TEST_F(AuthPagesTest, AnExchangeLongerThan15sSignsNobodyInAndStartsAgain) {
  // A provider that takes the connection and never answers.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  std::vector<QTcpSocket*> held;
  // The sockets are children of the server, which deletes them. The list just shows that a
  // connection came.
  QObject::connect(&silent, &QTcpServer::newConnection, [&] { held.push_back(silent.nextPendingConnection()); });
  // Replaces the fixture's https address before the page is made, and permits the plain http that
  // this local server speaks.
  services::AuthSettings s;
  s.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort());
  s.allowInsecureTransports = true;
  services::AuthSettings::set(s);

  auto page = login();
  settle();
  ASSERT_TRUE(view);
  // The state is the current one, so this redirect is accepted and the exchange begins.
  view->report(QStringLiteral("http://127.0.0.1:4000/?code=the-code&state=") + page->flow()->state());
  EXPECT_TRUE(page->flow()->handling());
  EXPECT_TRUE(shown(page->overlay()));
  QElapsedTimer waited;
  // The connection is a real one and needs real time. The virtual clock stands still meanwhile, so
  // the 15 s are still whole when the request arrives.
  waited.start();
  while (held.empty() && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // Without this check the test could pass on the time limit alone, with no request ever made.
  EXPECT_EQ(held.size(), 1u) << "the exchange reached the provider";
  clock.advance(Millis(14'999));
  EXPECT_TRUE(toasts.isEmpty());
  clock.advance(Millis(1));
  EXPECT_EQ(toasts, QStringList{kCallbackFailed});
  EXPECT_EQ(loggedIn, 0);
  // An exchange given up must leave no token behind, or the next start could find a user signed
  // in.
  EXPECT_TRUE(storage->entries.isEmpty());
  clock.advance(Millis(150 + 100));
  EXPECT_EQ(views, 2);
}

TEST_F(AuthPagesTest, TheSignOutPageShowsOnlyTheCoverAndCompletesOnce) {
  const models::Token t(QStringLiteral("acc"), QStringLiteral("ref"), QStringLiteral("id.token.value"), 3600,
                        core::DateTime::now().add(std::chrono::hours(1)), QStringLiteral("prod"));
  // spawn() starts the save and flush() lets it go on, so the flow below finds an ID token to
  // send.
  core::spawn(manager.setToken(t));
  clock.flush();
  int completions = 0;
  LogoutScreen::Ports ports;
  ports.flow.listenerPort = 0;
  ports.flow.makeWebView = [this]() -> std::unique_ptr<web_view::WebView> {
    auto v = std::make_unique<FakeWebView>(true);
    view = v.get();
    return v;
  };
  ports.completed = [&] { ++completions; };
  LogoutScreen page(std::move(ports));
  page.resize(400, 700);
  page.show();
  ASSERT_TRUE(page.overlay());
  EXPECT_TRUE(page.overlay()->isVisible());
  EXPECT_EQ(page.overlay()->geometry(), QRect(0, 0, 400, 700));
  clock.flush();
  // One step may queue the next, so the event loop gets several turns instead of one.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  ASSERT_TRUE(view);
  ASSERT_EQ(view->loads.size(), 1);
  EXPECT_FALSE(view->widget()->isVisible()) << "the end-session page is never shown";
  // Both addresses mean that the sign-out is done. They come one after the other without a pause,
  // so the second meets a flow that is already completing.
  view->report(view->loads[0].toString());
  view->report(QStringLiteral("https://id.example.com/Account/Logout"));
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(storage->removes, 1);
  clock.advance(Millis(1300));
  EXPECT_TRUE(page.overlay()->contentShown()) << "logo and spinner once the cover is in place";
  EXPECT_FALSE(console.join(u'\n').contains(QStringLiteral("id.token.value")));
}

TEST(SplashScreenTest, TheLogoGrowsToOneAndAHalfIn4sAndStays) {
  core::time::VirtualClock clock(kNow);
  core::time::ScopedClock scoped(clock);
  // The splash is made after this, so that its animation runs on the virtual clock.
  auth::SplashScreen splash;
  splash.resize(400, 700);
  EXPECT_EQ(splash.objectName(), QStringLiteral("splash_screen"));
  EXPECT_DOUBLE_EQ(splash.scale(), 1.0);
  EXPECT_DOUBLE_EQ(splash.logoSize(), 80.0);
  // Half of the 4 s. The scale goes from 1.0 to 1.5, so three quarters of the way is 1 + 0.5 ×
  // 0.75 = 1.375.
  clock.advance(Millis(2000));
  // Ease-out-quad at half time: 1 - (1 - 0.5)^2 = 0.75 of the way.
  EXPECT_NEAR(splash.scale(), 1.375, 0.01);
  clock.advance(Millis(2000));
  EXPECT_DOUBLE_EQ(splash.scale(), 1.5);
  // The size follows the scale: 80 × 1.5 = 120.
  EXPECT_DOUBLE_EQ(splash.logoSize(), 120.0);
  clock.advance(Millis(10'000));
  EXPECT_DOUBLE_EQ(splash.scale(), 1.5);
  // The logo is drawn at its grown size in the middle of the purple page.
  const QImage img = splash.grab().toImage();
  // A corner, well away from the logo, shows the plain page colour.
  EXPECT_EQ(img.pixelColor(5, 5), QColor::fromRgba(0xFF6E4AFC));
  // x is 145. The grown logo reaches from 200 - 60 = 140 to 260, while at its first size it began
  // at 160, so white here proves that the larger size is the one drawn.
  EXPECT_EQ(img.pixelColor(200 - 55, 350), Qt::white) << "the ring's outer edge at the grown size";
}

}  // namespace
