#pragma once
// Connects the token manager to the shell: the splash's token port, a refused
// refresh as AppLogoutEvent, and the window's return to the foreground.

namespace bloc {
class AppBloc;
}
namespace platform::window {
class AppWindow;
}

namespace app {

// Before the root view: the splash reads the token through the manager.
void installTokenPort();
// After the root view: events from the manager reach the application state holder.
void wireTokenManager(bloc::AppBloc* app, platform::window::AppWindow* window);

}  // namespace app
