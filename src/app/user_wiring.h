#pragma once
// The user session at start-up: the session's holder slot, what AppBloc asks of it,
// the backup credentials' store before the root view, and their removal at sign-out.

#include "bloc/app_bloc.h"

#include <QCoro/QCoroTask>

namespace app {

// Fills the UserBloc slot (the session over the connectivity manager and the token's
// claims) and installs the user's locale for the phone-number rules (installUserLocale).
void wireUserSession();
// The phone-number rules' user locale: the session's, else the system's.
void installUserLocale();
// AppBloc's user-session ports: start the session, agent role, stored user id, fetch status reset.
void fillUserPorts(bloc::AppBlocPorts& ports);
// The start-up step: the backup credentials' store, and their deletion at sign-out.
QCoro::Task<> initializeCredentials();

}  // namespace app
