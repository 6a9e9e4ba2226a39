#pragma once
// The process-wide signed-in flag: set when a sign-in succeeds, cleared when a sign-out
// completes; read by the GraphQL client, the registration manager, the history sources,
// the deep-link gate and the call badges.

namespace bloc {

class ServiceClient {
 public:
  static bool isLoggedIn();
  static void setLoggedIn(bool v);
};

}  // namespace bloc
