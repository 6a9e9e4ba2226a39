/*
 * Supplies the sign-in, sign-out and splash pages. The sign-in and sign-out screens get a callback
 * instead of the application holder, and it turns their completion into an event on that holder.
 */
#include "app/auth_pages.h"

#include <QPointer>
#include <QVBoxLayout>

#include "app/app_router.h"
#include "bloc/app_bloc.h"
#include "bloc/app_event.h"
#include "features/auth/presentation/login_screen.h"
#include "features/auth/presentation/logout_screen.h"
#include "features/auth/presentation/splash_screen.h"

namespace app {

void registerAuthPages(bloc::AppBloc* app) {
  // The factories stay in the router's static map and can outlive the holder; the guarded pointer
  // then turns null and the callbacks do nothing.
  QPointer<bloc::AppBloc> bloc(app);
  AppRouter::registerPage(QStringLiteral("/login"), [bloc](const PageInput&) -> QWidget* {
    auth::LoginScreen::Ports ports;
    ports.loggedIn = [bloc] {
      if (bloc) bloc->add(bloc::AppLoggedInEvent{});
    };
    return new auth::LoginScreen(std::move(ports));
  });
  AppRouter::registerPage(QStringLiteral("/logout"), [bloc](const PageInput&) -> QWidget* {
    auth::LogoutScreen::Ports ports;
    ports.completed = [bloc] {
      if (bloc) bloc->add(bloc::AppLoggedOutCompleteEvent{});
    };
    return new auth::LogoutScreen(std::move(ports));
  });
}

QWidget* makeSplashPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("app_splash_screen"));
  auto* l = new QVBoxLayout(page);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(new auth::SplashScreen(page));
  return page;
}

}  // namespace app
