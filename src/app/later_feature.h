#pragma once
// The program's filling for a port whose feature has not landed yet: used, it says
// so in the log the first time (per port) and answers the neutral value, so a user's
// "nothing happens" can be traced, and the port is never simply left empty.

#include <QString>

#include <functional>
#include <type_traits>

namespace app {

// Logs "Wiring: <port> arrives with a later feature; nothing was done" once per port.
void laterFeatureUsed(const char* port);

template <typename Signature>
struct LaterFeature;

template <typename R, typename... A>
struct LaterFeature<R(A...)> {
  static std::function<R(A...)> make(const char* port) {
    return [port](A...) -> R {
      laterFeatureUsed(port);
      if constexpr (!std::is_void_v<R>) return R{};
    };
  }
};

template <typename Signature>
std::function<Signature> laterFeature(const char* port) {
  return LaterFeature<Signature>::make(port);
}

}  // namespace app
