#pragma once
// The navigation functions the program calls instead of talking to the router.

#include "core/json.h"

#include <QString>
#include <functional>

namespace bloc {

class AppBloc;
class BottomNavCubit;

namespace nav {

// The app-wide holders the functions use (set by the root view).
void setHolders(AppBloc* app, BottomNavCubit* bottomNav);
// The application holder the controls send their events to (none before the root view).
AppBloc* appBloc();
BottomNavCubit* bottomNav();

// Closers of the drawer and of the profile edit sheet; set while one is open.
void setDrawerCloser(std::function<void()> closer);
void setProfileSheetCloser(std::function<void()> closer);
bool drawerOpen();

void changeTab(int tab, const QString& location);
void navigateToKeypad();
void navigateToCalls();
void navigateToCallDetails(const Json& extra);
void navigateToMessageDetails();
void closeDrawerOrProfileBottomSheet();
// Replaces the stack with the location (sign-in and sign-out pages).
void go(const QString& location);

}  // namespace nav
}  // namespace bloc
