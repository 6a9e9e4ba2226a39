#pragma once
// A quick check that the network answers, made before work that is pointless
// offline (refreshing the sign-in, starting the sign-in page).

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

namespace network {

// Looks a host name up with the system's resolver, any address family, and
// reports whether the answer held a usable address. Calls `done` once, on the
// calling thread's event loop.
class NameResolver {
 public:
  virtual ~NameResolver() = default;
  virtual void lookup(const QString& host, std::function<void(bool hasAddress)> done) = 0;
};

class NetworkUtil {
 public:
  NetworkUtil() = delete;

  static constexpr std::chrono::milliseconds kTimeout{3000};

  // True when the probe host resolves within 3 s; false on an empty answer, the
  // time-out or any error. Never raises. A late answer is ignored.
  static QCoro::Task<bool> hasNetwork();
  static QCoro::Task<bool> hasNetwork(QString host, std::chrono::milliseconds timeout = kTimeout);

  // The probe host is a setting: $KQ_NETWORK_PROBE_HOST, else example.com,
  // until the configuration sets it.
  static QString probeHost();
  static void setProbeHost(const QString& host);

  // Replaces the system resolver (tests); nullptr restores it.
  static void setResolver(std::shared_ptr<NameResolver> resolver);
};

}  // namespace network
