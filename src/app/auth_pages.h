#pragma once
// The sign-in and sign-out routes ("/login", "/logout") and the start route's picture.

class QWidget;

namespace bloc {
class AppBloc;
}

namespace app {

// Registers the pages of "/login" and "/logout"; they report to this AppBloc.
void registerAuthPages(bloc::AppBloc* app);

// The start route's page ("app_splash_screen") showing the animated logo.
QWidget* makeSplashPage();

}  // namespace app
