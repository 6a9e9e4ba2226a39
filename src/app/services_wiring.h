#pragma once
// Builds the one GraphQL client and the subscription manager of the process and
// connects them to the session: the token manager's access token and refresh, its
// re-initialisation after a saved token, sign-in and sign-out in the application
// state holder, connectivity, desktop sleep and the screen state.

#include "services/client/service_settings.h"

namespace bloc {
struct AppBlocPorts;
}

namespace app {

// $KQ_GRAPHQL_URL, $KQ_GRAPHQL_REALTIME_URL (default: the GraphQL URL with wss/ws and
// "/realtime" appended to its path) and $KQ_GRAPHQL_API_KEY.
services::ServiceSettings serviceSettingsFromEnvironment();

// Installs the client and the subscription manager (once; later calls do nothing)
// and gives the token manager its "after a saved token" port.
void installServices(const services::ServiceSettings& settings);

// AppBloc's back-end ports: subscriptions at ready-to-dial and sign-out, and the
// client's reset at sign-out.
void fillServicePorts(bloc::AppBlocPorts& ports);

}  // namespace app
