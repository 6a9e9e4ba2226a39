// Screenshots of the home screen on a real X server: every tab, the drawer, panels,
// the modal and the alert, both banners and both success bars.
#include "app/app_router.h"
#include "app/home_wiring.h"
#include "bloc/app_bloc.h"
#include "bloc/bottom_nav_cubit.h"
#include "bloc/deeplink_handler.h"
#include "bloc/nav_manager.h"
#include "components/app_fonts.h"
#include "components/badge_overlay_container.h"
#include "components/root_host.h"
#include "components/success_overlay.h"
#include "core/time/virtual_clock.h"
#include "features/home/presentation/bloc/home_ports.h"
#include "features/home/presentation/pages/home_screen.h"
#include "features/home/presentation/widgets/kestrelio_drawer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QVBoxLayout>

using namespace bloc;

namespace {

// Renders the home screen in a 400x700 window and saves one PNG for each state of interest. A test
// sends events to the bloc or acts on the widgets directly, calls advance() so that timers and
// animations on the virtual clock move on, then calls save(). The images are not compared with
// anything, so the picture itself is for a person to look at. The router, the nav holders and the
// shell frame are process-wide, so TearDown clears them for the next test.
class HomeScreens : public ::testing::Test {
 protected:
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped{clock};
  BottomNavCubit tabs;
  AppFeeds feeds;
  StandInConnectivity net;
  // Declared after the cubit, feeds and connectivity whose addresses it receives, so it is
  // destroyed before them.
  std::unique_ptr<AppBloc> app;
  std::unique_ptr<QWidget> window;
  app::AppRouter* router = nullptr;

  void SetUp() override {
    AppFonts::load();
    app = std::make_unique<AppBloc>(AppBlocPorts{}, &tabs, &feeds, &net);
    nav::setHolders(app.get(), &tabs);
    window = std::make_unique<QWidget>();
    window->resize(400, 700);
    auto* l = new QVBoxLayout(window.get());
    l->setContentsMargins(0, 0, 0, 0);
    router = new app::AppRouter;
    l->addWidget(new BadgeOverlayContainer(router, app.get(), window.get()));
    core::navigation::setRouter(router);
    RootHost::install(window.get());
    app::installHome(nullptr);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    router->go(QStringLiteral("/dialpad"));
    advance(500);
  }
  void TearDown() override {
    // The window goes first, while the bloc its widgets were given still exists; the bloc goes
    // only after the nav holders have dropped it.
    window.reset();
    app::AppRouter::setShellFrame({});
    core::navigation::setRouter(nullptr);
    nav::setHolders(nullptr, nullptr);
    app.reset();
    QApplication::processEvents();
  }
  // Moves in 20 ms steps, handling events after each, so chained timers and repaints run in
  // between. A time that is no multiple of 20 rounds up: 500 takes 25 steps, 30 would advance 40.
  void advance(int ms) {
    for (int t = 0; t < ms; t += 20) {
      clock.advance(std::chrono::milliseconds(20));
      QApplication::processEvents();
    }
    // processEvents() does not deliver deleteLater() requests, so they are sent here; the last
    // pass handles what the deletions caused.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
  HomeScreen* home() const { return qobject_cast<HomeScreen*>(router->shellFrame()); }
  void save(const QString& name) {
    // Real time, unlike advance(): the X server does not follow the virtual clock.
    QTest::qWait(50);
    const QString dir = qEnvironmentVariable("KQ_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/kq-screenshots"));
    QDir().mkpath(dir);
    ASSERT_TRUE(window->grab().save(dir + QStringLiteral("/home_") + name + QStringLiteral(".png")));
  }
};

TEST_F(HomeScreens, EveryTab) {
  ASSERT_NE(home(), nullptr);
  app->add(AppMissedCallCountUpdateEvent{2});
  app->add(AppEventMessageUnreadCount{1});
  // In tab index order: i = 2 taps the third tab and writes home_tab_keypad.png.
  const char* names[] = {"tab_contacts", "tab_calls", "tab_keypad", "tab_messages", "tab_campaigns"};
  for (int i = 0; i < 5; ++i) {
    home()->tapTab(i);
    advance(500);
    save(QString::fromLatin1(names[i]));
  }
}

TEST_F(HomeScreens, DrawerOpen) {
  home::DrawerUserSource::instance().setUser(
      home::DrawerUser{QStringLiteral("u1"), QStringLiteral("Ada Lovelace"), QStringLiteral("Analytical Engines Ltd"), QString()});
  home::DrawerUserSource::instance().setFetched(false);
  home()->openDrawer();
  advance(400);
  save(QStringLiteral("drawer_fetching"));
  home::DrawerUserSource::instance().setFetched(true);
  advance(100);
  save(QStringLiteral("drawer_open"));
}

TEST_F(HomeScreens, PanelsModalAndAlert) {
  app->add(AppShowTransferCallEvent{});
  advance(500);
  save(QStringLiteral("panel_transfer"));
  // Sent without dismissing the transfer panel, so this shot also covers one panel following
  // another.
  app->add(OnAppShowSlidingDefaultContactSelectEvent{QStringLiteral("+15550100"), QStringLiteral("c1"), {}});
  advance(500);
  save(QStringLiteral("panel_default_contact"));
  app->add(OnAppDismissSlidingBoxEvent{});
  advance(600);

  // The source is a shared instance, so the flag is set again here rather than relying on
  // DrawerOpen having run.
  home::DrawerUserSource::instance().setFetched(true);
  home()->openDrawer();
  advance(400);
  home()->drawer()->item(QStringLiteral("LOG OUT"))->tap();
  advance(400);
  save(QStringLiteral("modal_logout"));
  app->add(AppDismissModalEvent{false});
  advance(200);

  DeepLinkHandler handler(DeepLinkPorts{});
  AppRouteDeepLinkDialEvent dial;
  dial.number = QStringLiteral("+1 (555) 010-0000");
  handler.handle(dial);
  advance(200);
  save(QStringLiteral("alert_dial_confirmation"));
  app->add(AppDismissModalEvent{false});
  advance(200);
}

TEST_F(HomeScreens, BannersAndSuccessBars) {
  app->add(AppOfflineModeEvent{});
  advance(400);
  save(QStringLiteral("banner_offline"));
  app->add(AppOnlineModeEvent{});
  advance(400);
  save(QStringLiteral("banner_online"));
  // 175 virtual steps, giving the online banner time to pass before the success bar is shown.
  advance(3500);
  SuccessOverlay::showSuccess(window.get());
  advance(400);
  save(QStringLiteral("success_bar"));
  SuccessOverlay::showFailure(window.get());
  advance(400);
  save(QStringLiteral("failure_bar"));
  advance(3500);
}

}  // namespace
