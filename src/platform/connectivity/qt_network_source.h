#pragma once
// Connectivity from Qt's network information (NetworkManager, GLib), when one of
// its backends loads with reachability.

#include "platform/connectivity/network_change_source.h"

class QNetworkInformation;

namespace connectivity {

class QtNetworkSource final : public NetworkChangeSource {
  Q_OBJECT
 public:
  // Null when no backend with reachability loads.
  static std::unique_ptr<QtNetworkSource> tryCreate();

  QStringList current() override;
  void start() override;
  QString backendName() const override;

 private:
  explicit QtNetworkSource(QNetworkInformation* info);
  QNetworkInformation* info_;
  bool started_ = false;
};

}  // namespace connectivity
