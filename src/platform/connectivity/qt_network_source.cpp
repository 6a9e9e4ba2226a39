/*
 * Maps Qt's reachability and transport medium to the connection kinds, and picks the source the
 * program uses. createSystemNetworkSource() tries this one first and falls back to the netlink
 * watcher when tryCreate() gives null.
 */
#include "platform/connectivity/qt_network_source.h"

#include <QNetworkInformation>

#include "platform/connectivity/netlink_route_watcher.h"

namespace connectivity {

std::unique_ptr<QtNetworkSource> QtNetworkSource::tryCreate() {
  if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) return nullptr;
  auto* info = QNetworkInformation::instance();
  if (!info) return nullptr;
  // A backend that loads but knows nothing (no daemon behind it) is no better than none.
  if (info->reachability() == QNetworkInformation::Reachability::Unknown) return nullptr;
  // The constructor is private, so std::make_unique could not reach it.
  return std::unique_ptr<QtNetworkSource>(new QtNetworkSource(info));
}

QtNetworkSource::QtNetworkSource(QNetworkInformation* info) : info_(info) {}

QString QtNetworkSource::backendName() const { return info_->backendName(); }

QStringList QtNetworkSource::current() {
  const auto r = info_->reachability();
  // Only Disconnected means no way out; local or site reachability still reports the medium in
  // use.
  if (r == QNetworkInformation::Reachability::Disconnected) return {QStringLiteral("none")};
  switch (info_->transportMedium()) {
    case QNetworkInformation::TransportMedium::Ethernet:
      return {QStringLiteral("ethernet")};
    case QNetworkInformation::TransportMedium::WiFi:
      return {QStringLiteral("wifi")};
    case QNetworkInformation::TransportMedium::Cellular:
      return {QStringLiteral("mobile")};
    case QNetworkInformation::TransportMedium::Bluetooth:
      return {QStringLiteral("bluetooth")};
    default:
      return {QStringLiteral("other")};
  }
}

void QtNetworkSource::start() {
  // Without this guard a second call would connect again and raise each change twice.
  if (started_) return;
  started_ = true;
  // Either property can alter the list, so both are watched; each signal rereads both through
  // current() instead of using its argument.
  connect(info_, &QNetworkInformation::reachabilityChanged, this, [this] { Q_EMIT changed(current()); });
  connect(info_, &QNetworkInformation::transportMediumChanged, this, [this] { Q_EMIT changed(current()); });
}

std::unique_ptr<NetworkChangeSource> createSystemNetworkSource() {
  if (auto qt = QtNetworkSource::tryCreate()) return qt;
  return std::make_unique<NetlinkRouteWatcher>();
}

}  // namespace connectivity
