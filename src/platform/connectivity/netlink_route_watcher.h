#pragma once
// Connectivity from the kernel's routing table: "other" while a usable default
// route (IPv4 or IPv6) exists, "none" without one. Link, address and route changes
// arrive over a NETLINK_ROUTE socket; each batch of them raises `changed` once.

#include <QSocketNotifier>
#include <memory>

#include "platform/connectivity/network_change_source.h"

namespace connectivity {

class NetlinkRouteWatcher final : public NetworkChangeSource {
  Q_OBJECT
 public:
  explicit NetlinkRouteWatcher(QObject* parent = nullptr);
  ~NetlinkRouteWatcher() override;

  QStringList current() override;
  void start() override;
  QString backendName() const override { return QStringLiteral("netlink"); }

  // Whether the routing table of this thread's network namespace holds a default
  // route that is not marked link-down. False when the table cannot be read.
  static bool hasDefaultRoute();

 private:
  void drain();

  int fd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace connectivity
