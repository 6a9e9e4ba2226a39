#include "app/app_router.h"
#include "app/navigation_table.h"
#include "app/root_view.h"
#include "bloc/nav_manager.h"
#include "components/app_message.h"
#include "widgets/call_failed_toast.h"
#include "components/app_pages.h"
#include "components/dialog_layer.h"
#include "components/root_host.h"
#include "core/time/virtual_clock.h"
#include "loggers/log_output.h"

#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>

using app::AppRouter;
using app::PageInput;

namespace {
struct Seen {
  std::vector<PageInput> inputs;
  std::vector<QWidget*> pages;
};
Seen& seen() {
  static Seen s;
  return s;
}
void record(const QString& location) {
  AppRouter::registerPage(location, [](const PageInput& in) -> QWidget* {
    auto* w = new QWidget;
    seen().inputs.push_back(in);
    seen().pages.push_back(w);
    return w;
  });
}
}  // namespace

TEST(RouteTable, HoldsEveryRouteOnce) {
  const auto& t = app::routeTable();
  EXPECT_EQ(t.size(), 28u);
  QStringList seenPaths;
  int tabs = 0;
  for (const auto& e : t) {
    EXPECT_FALSE(seenPaths.contains(QString::fromLatin1(e.location))) << e.location;
    seenPaths << QString::fromLatin1(e.location);
    if (e.tab >= 0) ++tabs;
  }
  EXPECT_EQ(tabs, 5);
  EXPECT_EQ(app::findRoute(QStringLiteral("/login"))->transition, app::RouteTransition::Fade);
  EXPECT_EQ(app::findRoute(QStringLiteral("/splash"))->transition, app::RouteTransition::Plain);
  EXPECT_EQ(app::findRoute(QStringLiteral("/dialpad"))->tab, 2);
}

TEST(Router, CasesOfLocationsAndExtras) {
  seen() = {};
  record(QStringLiteral("/calls"));
  record(QStringLiteral("/calls/call-details"));
  AppRouter r;
  r.go(QStringLiteral("/calls?selectedTab=2"));
  ASSERT_FALSE(seen().inputs.empty());
  EXPECT_EQ(seen().inputs.back().location.queryInt(QStringLiteral("selectedTab"), 0), 2);
  r.go(QStringLiteral("/calls"));
  EXPECT_EQ(seen().inputs.back().location.queryInt(QStringLiteral("selectedTab"), 0), 0);

  // Call details: the calls page below it, a fresh page every visit, an empty map without extra.
  seen() = {};
  const Json extra{{"id", "c1"}};
  r.go(QStringLiteral("/calls/call-details"), extra);
  EXPECT_EQ(r.stackLocations(), (QStringList{"/calls", "/calls/call-details"}));
  QWidget* first = r.topPage();
  EXPECT_EQ(seen().inputs.back().extra, extra);
  r.go(QStringLiteral("/calls/call-details"), extra);
  EXPECT_NE(r.topPage(), first);
  EXPECT_EQ(seen().inputs.size(), 4u);  // two visits, each with its parent
  r.go(QStringLiteral("/calls/call-details"));
  EXPECT_EQ(seen().inputs.back().extra, Json::object());

  // An unreadable extra: an empty record and an error line.
  QStringList console;
  {
    loggers::ScopedConsoleSink sink([&](const QString& l) { console << l; });
    r.go(QStringLiteral("/calls/call-details"), Json::array({1, 2}));
  }
  EXPECT_EQ(seen().inputs.back().extra, Json::object());
  EXPECT_TRUE(console.join(u'\n').contains(QStringLiteral("Router: unreadable extra for /calls/call-details")));
}

TEST(Router, ChainsPushesAndPop) {
  AppRouter r;
  r.go(QStringLiteral("/settings/emergency-information/search-address"));
  EXPECT_EQ(r.stackLocations(), (QStringList{"/settings", "/settings/emergency-information",
                                             "/settings/emergency-information/search-address"}));
  r.go(QStringLiteral("/dialpad"));
  EXPECT_EQ(r.depth(), 1);
  r.pop();  // the first page stays
  EXPECT_EQ(r.location(), QStringLiteral("/dialpad"));
  r.push(QStringLiteral("/messages/message-details"));
  EXPECT_EQ(r.location(), QStringLiteral("/messages/message-details"));
  r.pop();
  EXPECT_EQ(r.location(), QStringLiteral("/dialpad"));
  // A route with no page yet shows a plain page naming it.
  auto* label = r.topPage()->findChild<QLabel*>(QStringLiteral("plainPageTitle"));
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text(), QStringLiteral("DialPadRoot"));
}

TEST(Router, ARouteWithoutItsPageOrOutsideTheTableShowsAPlainPage) {
  AppRouter r;
  r.go(QStringLiteral("/settings"));
  // The audio settings row pushes its route whether or not its page is registered yet.
  r.push(QStringLiteral("/settings/audio-settings"));
  EXPECT_EQ(r.location(), QStringLiteral("/settings/audio-settings"));
  ASSERT_TRUE(r.topPage());
  if (!AppRouter::hasPage(QStringLiteral("/settings/audio-settings"))) {
    auto* label = r.topPage()->findChild<QLabel*>(QStringLiteral("plainPageTitle"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("AudioSettings"));
  }
  r.pop();
  EXPECT_EQ(r.location(), QStringLiteral("/settings"));
  r.push(QStringLiteral("/settings/no-such-page"));
  auto* label = r.topPage()->findChild<QLabel*>(QStringLiteral("plainPageTitle"));
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text(), QStringLiteral("Page not found: /settings/no-such-page"));
  r.pop();
  EXPECT_EQ(r.location(), QStringLiteral("/settings"));
}

// A page pushed for a result hands it to its opener once: the result it was popped
// with, or null when it was popped plainly or replaced.
TEST(Router, APushedPageHandsItsResultBackOnce) {
  AppRouter r;
  r.go(QStringLiteral("/campaigns"));
  std::vector<Json> results;
  auto waiter = [&](const Json& j) { results.push_back(j); };
  r.pushForResult(QStringLiteral("/campaigns/campaign-details"), Json::object(), waiter);
  EXPECT_EQ(r.location(), QStringLiteral("/campaigns/campaign-details"));
  r.popWithResult(Json(true));
  EXPECT_EQ(r.location(), QStringLiteral("/campaigns"));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], Json(true));

  r.pushForResult(QStringLiteral("/campaigns/campaign-details"), Json::object(), waiter);
  r.pop();
  QCoreApplication::processEvents();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_TRUE(results[1].is_null()) << "left without a result";

  r.pushForResult(QStringLiteral("/campaigns/campaign-details"), Json::object(), waiter);
  r.go(QStringLiteral("/dialpad"));
  QCoreApplication::processEvents();
  ASSERT_EQ(results.size(), 3u);
  EXPECT_TRUE(results[2].is_null()) << "replaced by another location";
  r.popWithResult(Json(true));  // the only page: nothing to pop, nobody waits
  QCoreApplication::processEvents();
  EXPECT_EQ(results.size(), 3u);
}

TEST(Router, NavigateToKeypadClosesTheDrawerAndPanels) {
  app::RootView root;
  auto* appBloc = root.holders().appBloc();
  auto* tabs = root.holders().bottomNav();
  EXPECT_EQ(tabs->index(), 2);  // the first read yields the keypad
  tabs->setIndex(0);
  appBloc->add(bloc::OnOpenContactFilterEvent{});
  bool drawerClosed = false;
  bloc::nav::setDrawerCloser([&] { drawerClosed = true; });
  bloc::nav::navigateToKeypad();
  EXPECT_TRUE(drawerClosed);
  EXPECT_FALSE(bloc::nav::drawerOpen());
  EXPECT_EQ(tabs->index(), 2);
  EXPECT_EQ(root.router()->location(), QStringLiteral("/dialpad"));
  EXPECT_EQ(appBloc->state().kind, bloc::AppStateKind::DismissSlidingBox);
}

TEST(RootHolders, CreatedOnceInTheirOrder) {
  std::vector<int> order;
  for (int i = 0; i < app::kHolderCount; ++i) {
    const auto h = static_cast<app::Holder>(i);
    if (h == app::Holder::AppBloc || h == app::Holder::BottomNavCubit) continue;
    app::HolderSlots::fill(h, [&order, i](app::HolderSlots&) -> QObject* {
      order.push_back(i);
      return new QObject;
    });
  }
  {
    app::RootView root;
    auto& slots = root.holders();
    // At once: 1-6, 12, 14, 15 (1-based); the rest wait for their first reader.
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5, 11, 13, 14}));
    EXPECT_FALSE(slots.created(app::Holder::DeskPhoneBloc));
    QObject* desk = slots.get(app::Holder::DeskPhoneBloc);
    EXPECT_EQ(slots.get(app::Holder::DeskPhoneBloc), desk);
    // Any number of rebuilds (state changes) reads, never re-creates.
    for (int k = 0; k < 5; ++k) {
      root.holders().appBloc()->add(bloc::AppOnlineModeEvent{});
      root.holders().appBloc()->add(bloc::AppOfflineModeEvent{});
      for (int i = 0; i < app::kHolderCount; ++i) slots.get(static_cast<app::Holder>(i));
    }
    for (int i = 0; i < app::kHolderCount; ++i) EXPECT_EQ(slots.creations(static_cast<app::Holder>(i)), 1) << i;
  }
  for (int i = 0; i < app::kHolderCount; ++i) app::HolderSlots::fill(static_cast<app::Holder>(i), {});
}

TEST(RootView, EachCallFailureShowsOneFailedCallToast) {
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped(clock);
  QWidget window;
  window.resize(400, 700);
  auto* root = new app::RootView(&window);
  root->resize(400, 700);
  RootHost::install(&window);
  auto call = std::make_shared<bloc::AppCall>();
  auto* appBloc = root->holders().appBloc();
  appBloc->add(bloc::AppShowCallFailedEvent{QStringLiteral("Please try again"), call});
  ASSERT_TRUE(AppMessage::queue());
  // The failed-call toast, with its message.
  auto* toast = qobject_cast<CallFailedToast*>(AppMessage::queue()->currentBar());
  ASSERT_TRUE(toast);
  EXPECT_EQ(toast->message(), QStringLiteral("Please try again"));
  EXPECT_EQ(AppMessage::queue()->waiting(), 0);
  EXPECT_EQ(appBloc->state().kind, bloc::AppStateKind::ShowCallFailed);
  // The same call failing again is a second failure: a second toast, queued.
  appBloc->add(bloc::AppShowCallFailedEvent{QStringLiteral("Please try again"), call});
  EXPECT_EQ(AppMessage::queue()->waiting(), 1);
  AppMessage::hideCurrentToast();
}

TEST(Router, TransitionsRunOnTheTimeSeam) {
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped(clock);
  AppRouter r;
  r.resize(400, 700);
  r.go(QStringLiteral("/dialpad"));
  clock.advance(core::time::Millis(300));
  QPointer<QWidget> keypad = r.topPage();
  // A pushed page slides in from the right over 250 ms; the page below stays until then.
  r.push(QStringLiteral("/settings"));
  QWidget* settings = r.topPage();
  EXPECT_EQ(settings->x(), 400);
  EXPECT_TRUE(keypad->isVisibleTo(&r));
  clock.advance(core::time::Millis(125));
  EXPECT_GT(settings->x(), 0);
  EXPECT_LT(settings->x(), 100);  // ease-out: most of the way after half the time
  clock.advance(core::time::Millis(125));
  EXPECT_EQ(settings->x(), 0);
  EXPECT_FALSE(keypad->isVisibleTo(&r));
  // Popping shows the page below at once; the leaving page goes after 300 ms.
  QPointer<QWidget> leaving(settings);
  r.pop();
  EXPECT_TRUE(keypad->isVisibleTo(&r));
  clock.advance(core::time::Millis(299));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(leaving);
  clock.advance(core::time::Millis(17));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(leaving);
  // Sign-in fades in over 300 ms; the splash has no transition.
  r.go(QStringLiteral("/login"));
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(r.topPage()->graphicsEffect());
  ASSERT_TRUE(effect);
  EXPECT_DOUBLE_EQ(effect->opacity(), 0.0);
  clock.advance(core::time::Millis(320));
  EXPECT_FALSE(r.topPage()->graphicsEffect());
  r.go(QStringLiteral("/splash"));
  EXPECT_EQ(r.topPage()->pos(), QPoint(0, 0));
  EXPECT_FALSE(r.topPage()->graphicsEffect());
}

// The screen a start leads to from the splash is on screen in its first frame: the user
// waited for it behind the logo, and a slide over the logo would hold the keys back for a
// quarter of a second. Anywhere else the same route still slides in.
TEST(Router, TheFirstScreenAfterTheSplashIsThereAtOnce) {
  struct Case {
    const char* from;
    bool slides;
  };
  for (const Case c : {Case{"/splash", false}, Case{"/contacts", true}}) {
    SCOPED_TRACE(c.from);
    core::time::VirtualClock clock;
    core::time::ScopedClock scoped(clock);
    AppRouter r;
    r.resize(400, 700);
    r.go(QString::fromLatin1(c.from));
    clock.advance(core::time::Millis(300));
    QPointer<QWidget> before = r.topPage();
    r.go(QStringLiteral("/dialpad"));
    QWidget* keypad = r.topPage();
    EXPECT_TRUE(keypad->isVisibleTo(&r));
    if (c.slides) {
      EXPECT_EQ(keypad->x(), 400);
      clock.advance(core::time::Millis(260));
    } else {
      EXPECT_EQ(keypad->pos(), QPoint(0, 0));
      EXPECT_FALSE(keypad->graphicsEffect());
    }
    EXPECT_EQ(keypad->pos(), QPoint(0, 0));
    // The page it came from goes either way.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(before);
  }
}

// A page closed while it still slides in: what is below stays on screen, with the
// home screen's frame when that is what lies below.
TEST(Router, APageClosedWhileItSlidesInLeavesThePageBelowShown) {
  struct Case {
    const char* name;
    bool shellBelow;  // the keypad stands in the home screen's frame
  };
  for (const Case c : {Case{"a page below", false}, Case{"the home screen below", true}}) {
    SCOPED_TRACE(c.name);
    core::time::VirtualClock clock;
    core::time::ScopedClock scoped(clock);
    if (c.shellBelow)
      AppRouter::setShellFrame([]() -> app::ShellFrame {
        auto* frame = new QWidget;
        return {frame, frame};
      });
    AppRouter r;
    r.resize(400, 700);
    r.go(QStringLiteral("/dialpad"));
    clock.advance(core::time::Millis(300));
    QPointer<QWidget> keypad = r.topPage();
    ASSERT_EQ(r.shellFrame() != nullptr, c.shellBelow);
    r.push(QStringLiteral("/settings"));
    clock.advance(core::time::Millis(100));
    r.pop();
    clock.advance(core::time::Millis(600));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(keypad);
    EXPECT_TRUE(keypad->isVisibleTo(&r));
    if (c.shellBelow) {
      ASSERT_TRUE(r.shellFrame());
      EXPECT_TRUE(r.shellFrame()->isVisibleTo(&r));
      EXPECT_EQ(r.shellFrame()->pos(), QPoint(0, 0));
    }
    AppRouter::setShellFrame({});
  }
}

TEST(RootView, PopClosesASharedDialogFirst) {
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped(clock);
  QWidget window;
  window.resize(400, 700);
  auto* root = new app::RootView(&window);
  root->resize(400, 700);
  RootHost::install(&window);
  root->router()->go(QStringLiteral("/settings/call-settings"));
  QPointer<DialogLayer> alert = AppPages::alert({}, root, QStringLiteral("Sure?"));
  ASSERT_TRUE(alert);
  core::navigation::pop();
  EXPECT_TRUE(!alert || alert->isFinished());
  EXPECT_EQ(root->router()->location(), QStringLiteral("/settings/call-settings"));
  core::navigation::pop();
  EXPECT_EQ(root->router()->location(), QStringLiteral("/settings"));
  core::navigation::pop();
  EXPECT_EQ(root->router()->location(), QStringLiteral("/settings"));
}
