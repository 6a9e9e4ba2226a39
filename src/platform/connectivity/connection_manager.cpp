/*
 * Turns network change notifications into one connected flag. Each notification restarts a
 * debounce timer; when it fires, a reported link starts a repeating name look-up, while "none"
 * sets the flag to false unless the desktop sleeps. Look-up answers reach the flag in the order of
 * their sequence numbers, and the first success cancels the probe. Changes of the flag pass
 * through one method, which emits the signal and then calls the reporter.
 */
#include "platform/connectivity/connection_manager.h"

#include "loggers/app_logger.h"
#include "platform/network_probe/network_util.h"

namespace connectivity {
namespace {

using app_logger::Log;

ConnectionManager*& instanceSlot() {
  static ConnectionManager* m = nullptr;
  return m;
}

QString firstKind(const QStringList& kinds) { return kinds.isEmpty() ? QStringLiteral("none") : kinds.first(); }

}  // namespace

ConnectionManager::ConnectionManager(std::unique_ptr<NetworkChangeSource> source,
                                     core::lifecycle::SleepStateSource* sleep, QObject* parent)
    : core::lifecycle::ConnectivitySource(parent), source_(std::move(source)), sleep_(sleep) {
  // The first reading goes through the debounce like any other, so until it has been processed
  // isConnected() returns its initial true.
  connectionListener(source_->current());
  subscribeTimer_ = core::time::singleShot(kSubscribeDelay, this, [this] {
    connect(source_.get(), &NetworkChangeSource::changed, this, &ConnectionManager::connectionListener);
    source_->start();
  });
}

ConnectionManager::~ConnectionManager() {
  // Clears the slot only if it still points here, so destroying a replaced manager leaves its
  // successor installed.
  if (instanceSlot() == this) instanceSlot() = nullptr;
}

ConnectionManager& ConnectionManager::instance() {
  if (!instanceSlot()) {
    // Lives for the process, like the sleep tracker it may be handed later.
    static auto* owned = new ConnectionManager(createSystemNetworkSource(), nullptr);
    // The static object is made once: after setInstance(nullptr), the next call installs this same
    // manager again.
    instanceSlot() = owned;
    Log::d(QStringLiteral("ConnectionManager: network changes from ") + owned->source()->backendName());
  }
  return *instanceSlot();
}

void ConnectionManager::setInstance(ConnectionManager* manager) { instanceSlot() = manager; }

void ConnectionManager::stop() {
  // Cancelling timers does not end a look-up already under way; this flag makes its answer be
  // ignored, and blocks later manual checks too.
  stopped_ = true;
  subscribeTimer_.cancel();
  debounce_.cancel();
  probe_.cancel();
  disconnect(source_.get(), nullptr, this, nullptr);
}

void ConnectionManager::stopInstance() {
  // Reads the slot rather than calling instance(), which would create a manager during shutdown.
  if (ConnectionManager* m = instanceSlot()) m->stop();
}

QString ConnectionManager::probeHost() const {
  return probeHost_.isEmpty() ? network::NetworkUtil::probeHost() : probeHost_;
}

void ConnectionManager::checkConnection() {
  Log::d(QStringLiteral("ConnectionManager: manual checkConnection() called"));
  connectionListener(source_->current());
}

void ConnectionManager::connectionListener(const QStringList& kinds) {
  if (stopped_) return;
  Log::d(QStringLiteral("ConnectionManager: ConnectivityResult ") + firstKind(kinds));
  // Only the last notification of a burst counts.
  debounce_ = core::time::singleShot(kDebounce, this, [this, kinds] { processConnectivity(kinds); });
}

void ConnectionManager::processConnectivity(const QStringList& kinds) {
  const QString kind = firstKind(kinds);
  Log::d(QStringLiteral("ConnectionManager: _processConnectivity ") + kind);
  if (kind != QLatin1String("none")) {
    startConnectionCheck();
    return;
  }
  // While asleep, a "none" leaves the flag at its last value.
  const bool asleep = sleep_ && sleep_->currentDesktopState() == core::lifecycle::DesktopLifecycleState::sleep;
  if (!asleep) updateConnectionStatus(false);
}

void ConnectionManager::startConnectionCheck() {
  tick_ = 0;
  probe_ = core::time::repeating(kProbeInterval, this, [this] {
    ++tick_;
    Log::d(QStringLiteral("ConnectionManager: connectionCheck Interval tick ") + QString::number(tick_));
    // Ticks do not wait for each other's look-ups.
    core::spawn(checkHttpEndpoint(++lookupSeq_), "ConnectionManager look-up");
  });
}

QCoro::Task<> ConnectionManager::checkHttpEndpoint(quint64 seq) {
  // The guard is taken before the wait because the manager may be destroyed during it; no member
  // may be touched afterwards until it has been checked.
  auto alive = lifetime_.guard();
  const QString host = probeHost();
  Log::d(QStringLiteral("ConnectionManager: checking ") + host);
  const bool ok = co_await network::NetworkUtil::hasNetwork(host, kLookupLimit);
  if (!alive || stopped_) co_return;
  // An answer older than one already used says nothing new; a late "false" from an
  // earlier tick would otherwise undo the "true" that stopped the probe.
  if (seq < newestFinished_) co_return;
  // For example, once look-up 3 has answered, a late answer from look-up 2 is dropped because 2 <
  // 3.
  newestFinished_ = seq;
  if (ok) Log::d(QStringLiteral("ConnectionManager: ") + host + QStringLiteral(" reached"));
  updateConnectionStatus(ok);
  // After a failure the probe keeps ticking, so recovery is noticed without a new notification.
  if (ok) probe_.cancel();
}

void ConnectionManager::updateConnectionStatus(bool value) {
  if (value == connected_) return;
  // Stored before anyone is told, so a slot or the reporter that reads isConnected() sees the new
  // value.
  connected_ = value;
  Q_EMIT statusChanged(value);
  Log::d(QStringLiteral("ConnectionManager: _updateConnectionStatus ") +
         (value ? QStringLiteral("true") : QStringLiteral("false")));
  if (reporter_) reporter_(value);
}

}  // namespace connectivity
