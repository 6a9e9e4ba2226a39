/*
 * Turns reports about registration, transport, connectivity and sleep into restarts of the call
 * manager. Failures and lost links go through _shouldAttemptRetry, which refuses, or reaches
 * register_ at once or through retryTimer_. register_ claims registrationInProgress and runs the
 * restart in a spawned coroutine. The claim outlives a successful launch and is released by a
 * later report or by the fail-over, so handlers clear it before they ask for a retry. Waking from
 * sleep bypasses this path and uses the call manager's own register_. start() has to come first,
 * because isStopped begins as true and blocks attempts.
 */
#include "sip/registration_manager.h"

#include "core/coro/lifetime.h"
#include "sip/call_manager.h"
#include "sip/connectivity_source.h"
#include "sip/endpoint_setting.h"
#include "sip/logger.h"
#include "sip/ua.h"

#include <QStringList>

#include <execinfo.h>

#include <cstdlib>

namespace sip {

namespace {

using namespace std::chrono_literals;
using core::lifecycle::DesktopLifecycleState;

// Not owned: whoever installs a replacement keeps it alive until it sets null again.
RegistrationManager* g_override = nullptr;

void info(const QString& text) { logger().i(text); }
QString flagText(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
QString causeText(const std::optional<ErrorCause>& cause) {
  return cause ? cause->toString() : QStringLiteral("null");
}

// The first five frames of the current stack, for the log of the notification flag.
QString shortStack() {
  // Six slots give five useful frames, because frame 0 is this function and the loop starts at 1.
  void* addresses[6];
  const int n = ::backtrace(addresses, 6);
  QStringList frames;
  if (char** names = ::backtrace_symbols(addresses, n)) {
    for (int i = 1; i < n; ++i) frames << QString::fromLocal8Bit(names[i]);
    // backtrace_symbols returns one malloc'ed block holding the array and its strings, so a single
    // free releases everything. The names were already copied into QStrings.
    std::free(names);
  }
  return frames.join(QStringLiteral(" | "));
}

}  // namespace

RegistrationManager& RegistrationManager::instance() {
  // Checked on each call, so a replacement takes effect at once, and the process-wide manager is
  // not even built while one is in place.
  if (g_override) return *g_override;
  static RegistrationManager manager;
  return manager;
}

void RegistrationManager::setInstanceForTests(RegistrationManager* replacement) { g_override = replacement; }

RegistrationManager::RegistrationManager() : context_(std::make_unique<QObject>()) {}

// Coroutines spawned by register_ may outlive this object. They hold alive_ weakly and test it
// after a wait, so the flag falls before anything else is torn down. The sleep source is not owned
// and would otherwise keep a listener that points here.
RegistrationManager::~RegistrationManager() {
  *alive_ = false;
  QObject::disconnect(connectivityConnection_);
  resetListeners();
}

CallManager& RegistrationManager::cm() const { return callManager_ ? *callManager_ : CallManager::instance(); }

bool RegistrationManager::signedIn() const { return signedIn_ && signedIn_->isLoggedIn(); }

// Without a monitor, or once the monitor is destroyed and the QPointer reads null, the network
// counts as present, so retries are not held back.
bool RegistrationManager::online() const { return !connectivity_ || connectivity_->isConnected(); }

// Asks the source for its present state, whereas isSleeping changes only when an event arrives, so
// the two can differ for a moment. Without a source the machine counts as awake.
bool RegistrationManager::sleepingNow() const {
  return sleep_ && sleep_->currentDesktopState() == DesktopLifecycleState::sleep;
}

void RegistrationManager::setConnectivity(ConnectivitySource* source) {
  QObject::disconnect(connectivityConnection_);
  connectivity_ = source;
  lastConnectivity_.reset();
  if (!source) return;
  // Seeds the comparison with the present value, so a first report that merely confirms it is
  // dropped. Setting a source does not trigger onConnectivity by itself.
  lastConnectivity_ = source->isConnected();
  // This class is not a QObject, so context_ stands in as the receiver, and the connection ends
  // when context_ is destroyed.
  connectivityConnection_ =
      QObject::connect(source, &ConnectivitySource::statusChanged, context_.get(), [this](bool value) {
        // Only changes count: the monitor may repeat itself.
        if (lastConnectivity_ == value) return;
        lastConnectivity_ = value;
        onConnectivity(value);
      });
}

void RegistrationManager::installInto(CallManagerStartHook& hook) {
  // The earlier function is copied and called first, which keeps its listeners ahead of this one.
  // Installing twice into the same hook would list this manager twice. The hook's functions hold a
  // bare this, so the manager must outlive their use.
  auto previous = hook.listenersForStart;
  hook.listenersForStart = [this, previous] {
    auto listeners = previous ? previous() : std::vector<CallManagerListener*>{};
    listeners.push_back(this);
    return listeners;
  };
  hook.initFailOverTimer = [this] { initFailOverTimer(); };
  hook.startRegistrationManager = [this] { start(); };
  hook.stopRegistrationManager = [this] { stop(); };
}

// ---- start and stop ------------------------------------------------------------------

void RegistrationManager::start() {
  isStopped = false;
  _resetConnectionFlags();
  // The flag keeps repeated starts from adding a second listener. The sleep source has to be set
  // before start(), or sleep goes unheard until a later start.
  if (!desktopTrackingStarted && sleep_) {
    sleepListener_ = sleep_->addEventListener([this](DesktopLifecycleState s) { onDesktopState(s); });
    desktopTrackingStarted = true;
  }
}

void RegistrationManager::stop() {
  desktopTrackingStarted = false;
  // Set before the call manager is stopped, so that a state reported during the shutdown cannot
  // begin a retry. A timer that fires afterwards also meets this flag and starts no attempt.
  isStopped = true;
  cm().stop();
  resetListeners();
}

void RegistrationManager::resetListeners() {
  if (sleep_ && sleepListener_) sleep_->removeEventListener(*sleepListener_);
  sleepListener_.reset();
}

void RegistrationManager::setPauseRegistrationAttempts(bool value) {
  pauseRegistrationAttempts_ = value;
  info(QStringLiteral("RegistrationManager: pauseRegistrationAttempts set to ") + flagText(value));
}

// ---- retry decision ------------------------------------------------------------------

bool RegistrationManager::isRedundantRegistration(qint64 nowMs) {
  // Whole seconds, truncated: 999 ms is "the same second".
  if (lastRetryCheck && (nowMs - *lastRetryCheck) / 1000 == 0) return true;
  // Only an accepted check moves the mark. With checks at 0, 600 and 1100 ms, the second is
  // refused and the third passes, since it is measured from 0.
  lastRetryCheck = nowMs;
  return false;
}

// Returns true when an attempt was handed to register_ or scheduled, false when a guard refused.
// Callers clear registrationInProgress beforehand if the old attempt is over, or the guard below
// stops them.
bool RegistrationManager::_shouldAttemptRetry() {
  auto& manager = cm();
  info(QStringLiteral("RegistrationManager: _shouldAttemptRetry - isLoggedIn: ") + flagText(signedIn()) +
       QStringLiteral(", isStopped: ") + flagText(isStopped) + QStringLiteral(", isRegistering: ") +
       flagText(manager.isRegistering()));
  if (!signedIn() || isStopped) return false;
  const bool uaRegistered = manager.ua() && manager.ua()->isRegistered();
  // A report of no network is overruled by a connected call manager or a registered user agent,
  // since either shows that the link works.
  if (!online() && !manager.connected() && !uaRegistered) {
    info(QStringLiteral("RegistrationManager: No internet connection detected, skipping registration retry"));
    return false;
  }
  // Passing this guard stamps the time even if a later guard refuses, so the next check within the
  // same second is refused as well.
  if (isRedundantRegistration(core::time::monotonicMillis())) {
    info(QStringLiteral("RegistrationManager: Is Redundant Registration - blocking duplicate attempt"));
    return false;
  }
  if (registrationInProgress) {
    info(QStringLiteral("RegistrationManager: Registration already in progress, blocking duplicate"));
    return false;
  }
  if (pauseRegistrationAttempts_) {
    info(QStringLiteral("RegistrationManager: Registration attempts paused, skipping retry"));
    return false;
  }
  if (retryCount >= kMaxRetries) {
    info(QStringLiteral("RegistrationManager: Max retry attempts reached (") + QString::number(retryCount) +
         QLatin1Char('/') + QString::number(kMaxRetries));
    return false;
  }
  if (retryTimer_.isActive()) {
    info(QStringLiteral("RegistrationManager: Already waiting for retry"));
    return false;
  }
  // The count rises before the attempt, so n is the number of earlier attempts since the last
  // reset, and an attempt that register_ declines still uses up a step.
  const qint64 n = retryCount;
  ++retryCount;
  if (n == 0) {
    info(QStringLiteral("RegistrationManager: retryAttempt starting immediately"));
    // Without a call the endpoint is taken from the setting again; during a call the current
    // endpoint is kept.
    register_(!manager.hasActiveCalls());
    return true;
  }
  // The steps are 0, 2, 8, 12, 16 seconds and so on. The twelfth attempt has n = 11 and waits 44
  // seconds; after it the count is 12 and the limit above refuses until resetRetryCount.
  const qint64 seconds = n == 1 ? 2 : 4 * n;
  info(QStringLiteral("RegistrationManager: Starting retry attempt ") + QString::number(n + 1) + QLatin1Char('/') +
       QString::number(kMaxRetries) + QStringLiteral(" Waiting ") + QString::number(seconds) +
       QStringLiteral(" seconds before retry"));
  retryTimer_ = core::time::singleShot(core::time::Millis(seconds * 1000), context_.get(), [this] { onRetryTimer(); });
  return true;
}

void RegistrationManager::onRetryTimer() {
  info(QStringLiteral("RegistrationManager: Executing retry attempt ") + QString::number(retryCount));
  auto& manager = cm();
  const bool reachable = online() || manager.connected();
  // The count already includes this attempt, hence <= here and >= in _shouldAttemptRetry: the last
  // one arrives with 12 and must still run.
  if (reachable && retryCount <= kMaxRetries) {
    register_(!manager.hasActiveCalls());
    return;
  }
  if (!reachable)
    info(QStringLiteral("RegistrationManager: No internet connection before registration attempt, resetting flags"));
  // No new timer is set here, so the next attempt depends on a later event, such as the network
  // coming back.
  _resetConnectionFlags();
}

// ---- one attempt -----------------------------------------------------------------------

bool RegistrationManager::_tryStartRegistration() {
  const qint64 now = core::time::monotonicMillis();
  bool blocked = false;
  if (registrationInProgress) {
    info(QStringLiteral("RegistrationManager: Registration already in progress, blocking duplicate attempt"));
    blocked = true;
  } else if (lastRegistrationAttempt && now - *lastRegistrationAttempt < kAttemptSpacingMs) {
    info(QStringLiteral("RegistrationManager: Too soon since last registration attempt, blocking"));
    blocked = true;
  }
  if (blocked) {
    info(QStringLiteral("RegistrationManager: Cannot start registration - blocked by synchronization"));
    return false;
  }
  // Claimed before any work starts, so a second call that arrives while the coroutine is waiting
  // is turned away.
  registrationInProgress = true;
  lastRegistrationAttempt = now;
  return true;
}

void RegistrationManager::register_(bool toggleEndpoint) {
  if (isStopped) {
    info(QStringLiteral("RegistrationManager: Service stopped, skipping registration"));
    return;
  }
  auto& manager = cm();
  if (manager.isRegistering()) {
    info(QStringLiteral("RegistrationManager: Registration already in progress, skipping"));
    return;
  }
  if (!_tryStartRegistration()) return;
  try {
    // Starting an attempt ends the suspension, so its failure is retried again.
    suspendedForCallNotification = false;
    info(QStringLiteral("RegistrationManager: Starting registration (toggleEndpoint: ") + flagText(toggleEndpoint) +
         QLatin1Char(')'));
    info(QStringLiteral("RegistrationManager: Current endpoint: ") + manager.endpoint);
    const QString chosen = getEndpoint(toggleEndpoint);
    info(QStringLiteral("RegistrationManager: Using endpoint: ") + chosen);
    const std::weak_ptr<bool> alive = alive_;
    // Applies when sleep was announced while still registered; the old registration is then
    // withdrawn first.
    const bool unregisterFirst = isSleeping && manager.ua() && manager.ua()->isRegistered();
    // Read once at launch. While the machine sleeps, the restart is left out and only the
    // unregistration, if due, is run.
    const bool restart = !sleepingNow();
    // The unregistration is waited for before the restart; neither holds up the caller.
    core::spawn(
        [](RegistrationManager* self, std::weak_ptr<bool> alive, CallManager* m, bool unregister, bool restart,
           QString endpoint) -> QCoro::Task<> {
          try {
            if (unregister) {
              co_await m->unregisterAll();
              // The manager may have been destroyed during the wait; in that case the restart is
              // dropped too.
              const auto a = alive.lock();
              if (!a || !*a) co_return;
            }
            if (restart) co_await m->restartWithStoredConfig(endpoint);
          } catch (const std::exception& e) {
            const auto a = alive.lock();
            if (!a || !*a) co_return;
            info(QStringLiteral("RegistrationManager: Registration error: ") + QString::fromUtf8(e.what()));
            // Released only on failure. After a successful restart call the flag stays set until a
            // state report or a reset clears it.
            self->registrationInProgress = false;
          }
        }(this, alive, &manager, unregisterFirst, restart, chosen),
        "RegistrationManager register");
  } catch (const std::exception& e) {
    info(QStringLiteral("RegistrationManager: Registration error: ") + QString::fromUtf8(e.what()));
    // Covers what throws before the coroutine is launched. The claim is released first, so the
    // rethrown error does not block the next attempt.
    registrationInProgress = false;
    throw;
  }
}

// The setting is resolved in order: endpointSetting, then sipWebSocketEndpointSetting(), then the
// stored configuration. Toggling returns that value; otherwise the call manager's current endpoint
// wins, and the setting only fills in when it is empty.
QString RegistrationManager::getEndpoint(bool toggleEndpoint) const {
  auto& manager = cm();
  info(QStringLiteral("RegistrationManager: getEndpoint - currentEndpoint: ") + manager.endpoint +
       QStringLiteral(", toggleEndpoint: ") + flagText(toggleEndpoint));
  QString setting = endpointSetting.isEmpty() ? sipWebSocketEndpointSetting() : endpointSetting;
  if (setting.isEmpty() && manager.config) setting = manager.config->endpoint;
  if (toggleEndpoint) return setting;
  return manager.endpoint.isEmpty() ? setting : manager.endpoint;
}

// ---- fail-over -------------------------------------------------------------------------

void RegistrationManager::initFailOverTimer() {
  if (!online()) {
    info(QStringLiteral(
        "RegistrationManager: initFailOverTimer No internet connection detected, skipping registration retry"));
    return;
  }
  failOverTimer_ = core::time::singleShot(kFailOver, context_.get(), [this] {
    auto& manager = cm();
    if (manager.ua() && manager.ua()->isRegistered()) return;
    info(QStringLiteral("RegistrationManager: Registration timed out after a total of 20 seconds"));
    try {
      // Both resets come before the retry, because a hanging attempt, a spent count or a waiting
      // timer would each make it refuse. With the count at 0 the new attempt starts at once,
      // provided the other guards agree.
      _resetConnectionFlags();
      resetRetryCount();
      _shouldAttemptRetry();
    } catch (const std::exception& e) {
      info(QStringLiteral("RegistrationManager: Registration timed out after fail over ") +
           QString::fromUtf8(e.what()));
    }
  });
}

void RegistrationManager::resetRetryCount() {
  retryCount = 0;
  // A waiting attempt belongs to the old count, and leaving it active would block the next retry.
  retryTimer_.cancel();
}

void RegistrationManager::_resetConnectionFlags() {
  cm().clearRegistering();
  registrationInProgress = false;
}

// ---- what the call manager reports -----------------------------------------------------

void RegistrationManager::registrationStateChanged(const RegistrationState& state) {
  // Any report, even a failure, shows that the start was answered, and from here on the retries
  // take over from the fail-over.
  failOverTimer_.cancel();
  registrationState = state.state;
  registrationStateTime = core::DateTime::now();
  info(QStringLiteral("RegistrationManager: Registration State: ") + toString(state.state) +
       QStringLiteral(" Timestamp: ") + registrationStateTime->toIso8601String() + QStringLiteral(" Cause: ") +
       causeText(state.cause));
  // Runs ahead of the second switch, whose retries would be refused while the flag is still set.
  // NONE settles nothing, so it leaves the claim in place.
  switch (state.state) {
    case RegistrationStateEnum::REGISTERED:
    case RegistrationStateEnum::REGISTRATION_FAILED:
    case RegistrationStateEnum::UNREGISTERED:
      registrationInProgress = false;
      break;
    case RegistrationStateEnum::NONE:
      break;
  }
  auto& manager = cm();
  switch (state.state) {
    case RegistrationStateEnum::UNREGISTERED:
      info(QStringLiteral("RegistrationManager: desktopLifecyclestate: ") + core::lifecycle::toString(desktopLifecycleState));
      if (!sleepingNow()) {
        info(QStringLiteral("RegistrationManager: should we be trying to register here... we are awake"));
        _shouldAttemptRetry();
      }
      break;
    case RegistrationStateEnum::REGISTERED:
      resetRetryCount();
      if (appBloc_) appBloc_->sendOnlineEvent();
      break;
    case RegistrationStateEnum::REGISTRATION_FAILED:
      // During the suspension a failure is left alone; register_ or
      // resumeUnregisrationsAfterCallEnds lifts it.
      if (suspendedForCallNotification) break;
      info(QStringLiteral("RegistrationManager: Registration Failed while app is active, attempting restart"));
      if (online())
        _shouldAttemptRetry();
      else
        info(QStringLiteral("RegistrationManager: RegistrationStateEnum.REGISTRATION_FAILED  No internet connection "
                            "detected, skipping registration retry"));
      break;
    case RegistrationStateEnum::NONE:
      // NONE leads to a retry only when the transport is known to be down, no call is active and
      // nothing is suspended.
      if (suspendedForCallNotification || manager.hasActiveCalls() ||
          transportState != TransportStateEnum::DISCONNECTED)
        break;
      info(QStringLiteral("RegistrationManager: Transport disconnected while app is active, attempting restart"));
      if (online())
        _shouldAttemptRetry();
      else
        info(QStringLiteral("RegistrationManager: RegistrationStateEnum.REGISTRATION_FAILED  No internet connection "
                            "detected, skipping registration retry"));
      break;
  }
}

void RegistrationManager::transportStateChanged(const TransportState& state) {
  // Reports are dropped whole while signed out or stopped, so transportState keeps its last value
  // from before.
  if (!signedIn() || isStopped) return;
  transportState = state.state;
  info(QStringLiteral("RegistrationManager: TransportState Change: ") + toString(state.state) +
       QStringLiteral(" Cause: ") + causeText(state.cause));
  if (state.state == TransportStateEnum::CONNECTED) {
    _resetConnectionFlags();
  } else if (state.state == TransportStateEnum::DISCONNECTED && !suspendedForCallNotification &&
             !cm().hasActiveCalls()) {
    // An attempt under way cannot finish over the lost transport, and its claim would make the
    // retry refuse.
    _resetConnectionFlags();
    _shouldAttemptRetry();
  }
}

void RegistrationManager::onConnectivity(bool isOnline) {
  if (!isOnline) {
    info(QStringLiteral("RegistrationManager: Internet connection lost, pausing registration attempts"));
    // Only the waiting attempt is dropped; the count stays. If it stood at 3, the first retry
    // after the network returns waits 12 seconds.
    retryTimer_.cancel();
    _resetConnectionFlags();
    return;
  }
  auto& manager = cm();
  // With a call in progress the transport and the call manager recover it.
  if (manager.hasActiveCalls() || suspendedForCallNotification || !signedIn()) return;
  const bool transportUp =
      transportState == TransportStateEnum::CONNECTING || transportState == TransportStateEnum::CONNECTED;
  const bool registrationFine =
      registrationState == RegistrationStateEnum::NONE || registrationState == RegistrationStateEnum::REGISTERED;
  // Both must hold. A live transport with a failed or ended registration still goes on to a retry.
  if (transportUp && registrationFine) return;
  if (sleepingNow()) return;
  info(QStringLiteral("RegistrationManager: Desktop Internet connection restored, deciding whether restarting call "
                      "manager"));
  _shouldAttemptRetry();
}

void RegistrationManager::onDesktopState(DesktopLifecycleState state) {
  desktopLifecycleState = state;
  if (state == DesktopLifecycleState::sleep) {
    info(QStringLiteral("RegistrationManager: DesktopLifecycleState: sleep"));
    setPauseRegistrationAttempts(true);
    isSleeping = true;
  } else if (isSleeping) {
    info(QStringLiteral("RegistrationManager: DesktopLifecycleState: ") + core::lifecycle::toString(state));
    setPauseRegistrationAttempts(false);
    isSleeping = false;
    auto& manager = cm();
    // Waking registers directly through the call manager, so neither the retry count nor the
    // attempt spacing applies.
    if ((!manager.ua() || !manager.ua()->isRegistered()) && !isStopped) manager.register_();
  }
  info(QStringLiteral("RegistrationManager: DesktopLifecycleStates: ") + core::lifecycle::toString(state) +
       QLatin1Char(' ') + flagText(pauseRegistrationAttempts_));
}

// ---- native inbound-call path ------------------------------------------------------------

void RegistrationManager::registerForMobileBeforeCallNotfication() {
  // While set, failed registrations, a lost transport and a restored network start no retry here.
  // An UNREGISTERED report still does.
  suspendedForCallNotification = true;
  auto& manager = cm();
  const bool registered = manager.ua() && manager.ua()->isRegistered();
  info(QStringLiteral("RegistrationManager: registerForMobileBeforeCallNotfication ") + flagText(registered) +
       QStringLiteral(" isInitialRegistration: ") + flagText(manager.isInitialRegistration) +
       QStringLiteral(" hasInitialRegistrationCompleted: ") + flagText(manager.hasInitialRegistrationCompleted));
  // Starts a registration only if none exists or is under way and the initial one has completed,
  // so it does not compete with the first start.
  if (!registered && !manager.isRegistering() && manager.hasInitialRegistrationCompleted)
    core::spawn(
        [](CallManager* m) -> QCoro::Task<> { co_await m->startNewRegistration(); }(&manager),
        "RegistrationManager registration before call notification");
}

void RegistrationManager::unregisterBeforeGoingInactive() {
  info(QStringLiteral("RegistrationManager: unregisterBeforeGoingInactive() ENTERED"));
}

void RegistrationManager::resumeUnregisrationsAfterCallEnds() { suspendedForCallNotification = false; }

void RegistrationManager::resetHandleAndroidNotfication() {
  info(QStringLiteral("RegistrationManager: resetHandleAndroidNotfication called from ") + shortStack());
  hasPendingAndroidNotification = false;
  info(QStringLiteral("RegistrationManager: hasPendingAndroidNotification set to false from ") + shortStack());
}

}  // namespace sip
