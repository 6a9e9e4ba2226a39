#pragma once
// The operating system's view of the network: the list of connection kinds now
// ("wifi", "ethernet", "mobile", "bluetooth", "vpn", "other"; just "none" when
// there is no way out), and a notification each time it may have changed.

#include <QObject>
#include <QStringList>
#include <memory>

namespace connectivity {

class NetworkChangeSource : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~NetworkChangeSource() override = default;

  // The connection kinds now; never empty.
  virtual QStringList current() = 0;
  // Starts the change notifications (before this, none are raised).
  virtual void start() = 0;
  virtual QString backendName() const = 0;

 Q_SIGNALS:
  void changed(const QStringList& kinds);
};

// Qt's network information when one of its backends loads and reports
// reachability; otherwise the kernel's routing table, watched over netlink.
std::unique_ptr<NetworkChangeSource> createSystemNetworkSource();

}  // namespace connectivity
