/*
 * Moves between pages through the shared router and keeps the selected tab in step with it. The
 * holders and closers are process-wide and may be unset, in which case that step is skipped. The
 * page functions close an open drawer or profile sheet before they navigate.
 */
#include "bloc/nav_manager.h"

#include "bloc/app_bloc.h"
#include "bloc/bottom_nav_cubit.h"
#include "core/navigation/navigator.h"

#include <QPointer>
#include <cstdio>

namespace bloc::nav {

namespace {
// Guarded pointers: they turn null when the holder is destroyed.
QPointer<AppBloc> g_app;
QPointer<BottomNavCubit> g_nav;
std::function<void()>& drawerCloser() {
  static std::function<void()> f;
  return f;
}
std::function<void()>& sheetCloser() {
  static std::function<void()> f;
  return f;
}
}  // namespace

void setHolders(AppBloc* app, BottomNavCubit* bottomNav) {
  g_app = app;
  g_nav = bottomNav;
}

AppBloc* appBloc() { return g_app; }
BottomNavCubit* bottomNav() { return g_nav; }

void setDrawerCloser(std::function<void()> closer) { drawerCloser() = std::move(closer); }
void setProfileSheetCloser(std::function<void()> closer) { sheetCloser() = std::move(closer); }
// A stored closer is what marks the drawer as open, so it must be set on opening and emptied on
// closing.
bool drawerOpen() { return static_cast<bool>(drawerCloser()); }

void go(const QString& location) {
  if (auto* r = core::navigation::router()) r->go(location);
}

void changeTab(int tab, const QString& location) {
  if (g_nav) g_nav->setIndex(tab);
  go(location);
}

void navigateToKeypad() {
  if (g_app) g_app->add(OnAppDismissSlidingBoxEvent{});
  closeDrawerOrProfileBottomSheet();
  changeTab(KEYPAD, QStringLiteral("/dialpad"));
}

void navigateToCalls() {
  closeDrawerOrProfileBottomSheet();
  changeTab(CALLS, QStringLiteral("/calls"));
}

void navigateToCallDetails(const Json& extra) {
  closeDrawerOrProfileBottomSheet();
  // The tab is set here rather than by changeTab(), which cannot pass extra to the router.
  if (g_nav) g_nav->setIndex(CALLS);
  if (auto* r = core::navigation::router()) r->go(QStringLiteral("/calls/call-details"), extra);
}

void navigateToMessageDetails() {
  closeDrawerOrProfileBottomSheet();
  if (auto* r = core::navigation::router()) r->push(QStringLiteral("/messages/message-details"));
}

void closeDrawerOrProfileBottomSheet() {
  try {
    // The slot is emptied before the call, so a closer that comes back here finds nothing to close
    // twice.
    if (auto closer = std::exchange(drawerCloser(), {})) {
      std::fputs("NavManager: closing drawer\n", stdout);
      closer();
    }
    if (auto closer = std::exchange(sheetCloser(), {})) {
      std::fputs(
          "NavManager: currentRoute: profile bottom-sheet context not equal to null: true, closing drawer\n",
          stdout);
      closer();
    }
  } catch (const std::exception& e) {
    std::fprintf(stdout, "NavManager: %s\n", e.what());
  }
}

}  // namespace bloc::nav
