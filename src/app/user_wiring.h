#pragma once
// The user session at start-up: the session's holder slot, what AppBloc asks of it,
// the backup credentials' store before the root view, and their removal at sign-out.

#include "bloc/app_bloc.h"
#include "bloc/user_bloc.h"
#include "features/home/presentation/bloc/home_ports.h"

#include <QCoro/QCoroTask>

namespace app {

// Fills the UserBloc slot (the session over the connectivity manager and the token's
// claims) and installs the user's locale for the phone-number rules (installUserLocale).
void wireUserSession();
// The phone-number rules' user locale: the session's, else the system's.
void installUserLocale();
// AppBloc's user-session ports: start the session, agent role, stored user id, fetch status reset.
void fillUserPorts(bloc::AppBlocPorts& ports);
// The user as the drawer's profile block shows it: none without a user in the state.
std::optional<home::DrawerUser> drawerUserOf(const bloc::UserState& state);
// Keeps the drawer's source on the session: its user on every state, its fetch status
// (the LOG OUT spinner) on every change, both from their current values.
void feedDrawerUser(bloc::UserBloc& user, home::DrawerUserSource& drawer);
// The start-up step: the backup credentials' store, and their deletion at sign-out.
QCoro::Task<> initializeCredentials();

}  // namespace app
