/*
 * Holds the process-wide router and the overlay hook; without a router the current route is empty
 * and no page is popped.
 */
#include "core/navigation/navigator.h"

namespace core::navigation {

namespace {
Navigator* g_router = nullptr;
std::function<bool()>& overlayCloser() {
  static std::function<bool()> f;
  return f;
}
}  // namespace

Navigator* router() { return g_router; }
void setRouter(Navigator* n) { g_router = n; }

QString currentRoute() { return g_router ? g_router->location() : QString(); }

void setOverlayCloser(std::function<bool()> closer) { overlayCloser() = std::move(closer); }

void pop() {
  // An unset hook, or one that answers false, lets the page go instead.
  if (auto& c = overlayCloser(); c && c()) return;
  if (g_router && g_router->canPop()) g_router->pop();
}

}  // namespace core::navigation
