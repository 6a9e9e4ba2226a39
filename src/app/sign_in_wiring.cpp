/*
 * Binds the token manager to the shell in two steps. installTokenPort hands over coroutines that
 * forward to the single TokenManager instance, and wireTokenManager later connects that instance's
 * refusal signal and the window's resumed signal.
 */
#include "app/sign_in_wiring.h"

#include "app/root_view.h"
#include "bloc/app_bloc.h"
#include "bloc/app_event.h"
#include "core/coro/lifetime.h"
#include "managers/token_manager.h"
#include "platform/sleep/desktop_app_lifecycle_tracker.h"
#include "platform/window/app_window.h"

namespace app {

void installTokenPort() {
  TokenPort port;
  port.loadToken = []() -> QCoro::Task<std::optional<qint64>> {
    const auto token = co_await managers::TokenManager::instance().loadToken();
    if (!token) co_return std::nullopt;
    // The caller gets the expiry and not the token itself, in microseconds since the epoch: 2
    // seconds after it reads 2000000.
    co_return token->expireTime().microsecondsSinceEpoch();
  };
  port.forceRefreshToken = []() -> QCoro::Task<bool> {
    const bool held = co_await managers::TokenManager::instance().forceRefreshToken();
    co_return held;
  };
  setTokenPort(std::move(port));
}

void wireTokenManager(bloc::AppBloc* app, platform::window::AppWindow* window) {
  auto& manager = managers::TokenManager::instance();
  manager.setSleepSource(new managers::TrackerSleepSource(desktop_sleep::DesktopAppLifecycleTracker::instance(), &manager));
  // A refused refresh only signs out: AppBloc's handling of the event opens "/logout".
  QObject::connect(&manager, &managers::TokenManager::refreshRefused, app,
                   [app] { app->add(bloc::AppLogoutEvent{}); });
  // Without a window the resume link is left out; the sleep source and the refusal link are in
  // place by then.
  if (window)
    QObject::connect(window, &platform::window::AppWindow::resumed, &manager,
                     [] { core::spawn(managers::TokenManager::instance().onResumed(), "TokenManager resumed"); });
}

}  // namespace app
