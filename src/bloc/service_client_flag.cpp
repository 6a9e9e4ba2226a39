/*
 * Keeps one atomic signed-in flag, false at start, that several threads may use.
 */
#include "bloc/service_client_flag.h"

#include <atomic>

namespace bloc {

namespace {
std::atomic<bool> g_loggedIn{false};
}

bool ServiceClient::isLoggedIn() { return g_loggedIn.load(); }
void ServiceClient::setLoggedIn(bool v) { g_loggedIn.store(v); }

}  // namespace bloc
