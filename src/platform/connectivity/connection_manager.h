#pragma once
// Whether the client can reach the network: the operating system's change
// notifications, debounced for 1 s, then confirmed by a name look-up every 2 s
// until one succeeds. A "none" is believed at once, unless the desktop is asleep
// (a sleeping machine drops its links; that says nothing about the network).
//
// It is the connectivity source of the SIP transport and the state holders: `statusChanged` carries each
// change of `isConnected`.

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>

#include "core/coro/lifetime.h"
#include "core/lifecycle/connectivity_source.h"
#include "core/lifecycle/desktop_lifecycle.h"
#include "core/time/clock.h"
#include "platform/connectivity/network_change_source.h"

namespace connectivity {

class ConnectionManager final : public core::lifecycle::ConnectivitySource {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kDebounce{1000};
  static constexpr std::chrono::milliseconds kProbeInterval{2000};
  static constexpr std::chrono::milliseconds kLookupLimit{5000};
  static constexpr std::chrono::milliseconds kSubscribeDelay{3000};

  // Reads the source once now; subscribes to its changes 3 s later. `sleep` may be
  // null (never asleep).
  ConnectionManager(std::unique_ptr<NetworkChangeSource> source, core::lifecycle::SleepStateSource* sleep,
                    QObject* parent = nullptr);
  ~ConnectionManager() override;

  // The process-wide manager, created on first use over the system's source.
  static ConnectionManager& instance();
  // Installs the process-wide manager (start-up wiring, tests); null clears it.
  static void setInstance(ConnectionManager* manager);

  bool isConnected() const override { return connected_; }
  void checkConnection();
  // Nothing more is read, probed or reported: the program is shutting down, and a change
  // of the network then must not start work after the last line of its log.
  void stop();
  // Stops the process-wide manager if one was made.
  static void stopInstance();

  // Called with each change after it is stored (AppBloc's online/offline events).
  void setReporter(std::function<void(bool)> reporter) { reporter_ = std::move(reporter); }

  void setSleepSource(core::lifecycle::SleepStateSource* sleep) { sleep_ = sleep; }

  // The host the probe resolves: $KQ_NETWORK_PROBE_HOST or the network probe's default.
  void setProbeHost(const QString& host) { probeHost_ = host; }
  QString probeHost() const;

  NetworkChangeSource* source() const { return source_.get(); }

 private:
  void connectionListener(const QStringList& kinds);
  void processConnectivity(const QStringList& kinds);
  void startConnectionCheck();
  QCoro::Task<> checkHttpEndpoint(quint64 seq);
  void updateConnectionStatus(bool value);

  std::unique_ptr<NetworkChangeSource> source_;
  core::lifecycle::SleepStateSource* sleep_;
  std::function<void(bool)> reporter_;
  QString probeHost_;
  bool connected_ = true;
  core::time::Timer subscribeTimer_;
  core::time::Timer debounce_;
  core::time::Timer probe_;
  int tick_ = 0;
  bool stopped_ = false;
  quint64 lookupSeq_ = 0;       // number of the newest look-up started
  quint64 newestFinished_ = 0;  // number of the newest look-up whose answer was used
  core::Lifetime lifetime_;
};

}  // namespace connectivity
