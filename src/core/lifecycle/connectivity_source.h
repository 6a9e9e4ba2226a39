#pragma once
// The network's connectivity: a status stream of online (true) and offline (false).
// The platform's connection manager implements it; the SIP core, the state holders and
// the subscriptions read it; tests drive their own.

#include <QObject>

namespace core::lifecycle {

class ConnectivitySource : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~ConnectivitySource() override = default;
  // The status now: true while the network is reachable.
  virtual bool isConnected() const = 0;

 Q_SIGNALS:
  // Raised when the status differs from the last one raised.
  void statusChanged(bool online);
};

// A source whose status is set by hand (tests, and platforms without a monitor).
class ManualConnectivitySource final : public ConnectivitySource {
  Q_OBJECT
 public:
  using ConnectivitySource::ConnectivitySource;
  bool isConnected() const override { return online_; }
  void setOnline(bool online) {
    if (known_ && online == online_) return;
    known_ = true;
    online_ = online;
    Q_EMIT statusChanged(online);
  }

 private:
  bool known_ = false;
  bool online_ = true;
};

}  // namespace core::lifecycle
