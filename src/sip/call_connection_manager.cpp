/*
 * Turns network reports and call ends into starting or stopping the ping, plus one delayed check.
 * A report equal to the last one is dropped, and nothing is acted on until a REGISTERED has armed
 * the manager. A loss during a call starts the ping and a return stops it.
 */
#include "sip/call_connection_manager.h"

#include "core/coro/lifetime.h"
#include "kestrelio_kit/sound_utils.h"
#include "sip/call.h"
#include "sip/call_manager.h"
#include "sip/connectivity_source.h"
#include "sip/logger.h"

namespace sip {

CallConnectionManager::CallConnectionManager(ConnectivitySource* connectivity, CallManager* callManager)
    : connectivity_(connectivity), callManager_(callManager) {
  if (connectivity)
    subscription_ = connect(connectivity, &ConnectivitySource::statusChanged, this,
                            [this](bool online) { onConnectionChange(online); });
}

CallConnectionManager::~CallConnectionManager() { detach(); }

void CallConnectionManager::detach() {
  QObject::disconnect(subscription_);
  terminateTimer_.cancel();
}

// Resolved at each use, so building this object without a manager does not create the process-wide
// one.
CallManager& CallConnectionManager::cm() const { return callManager_ ? *callManager_ : CallManager::instance(); }

void CallConnectionManager::registrationStateChanged(const RegistrationState& state) {
  if (state.state == RegistrationStateEnum::REGISTERED) isArmed = true;
}

void CallConnectionManager::callStateChanged(Call&, const CallManagerState& state) {
  if ((state.state == CallStateEnum::FAILED || state.state == CallStateEnum::ENDED) && isPinging)
    core::spawn(CallReconnectionPlayer::instance().stopPing(), "stopPing");
}

void CallConnectionManager::onConnectionChange(bool online) {
  // last_ starts empty, so the first report counts whichever value it has.
  if (last_ == online) return;
  // Stored before the isArmed test: a change that comes too early is not acted on, yet later
  // reports are still compared with it.
  last_ = online;
  if (!isArmed) return;
  if (!online) {
    if (cm().hasActiveCalls() && !isPinging) {
      terminateTimer_.cancel();
      isPinging = true;
      logger().i(QStringLiteral("CallConnectionManager: connection lost during a call, starting the reconnection ping"));
      core::spawn(CallReconnectionPlayer::instance().startPing(), "startPing");
    }
    return;
  }
  if (!cm().hasActiveCalls()) {
    // The calls ended while the network was down (their end stopped the ping):
    // the next loss during a call must ping again.
    isPinging = false;
    return;
  }
  isPinging = false;
  core::spawn(CallReconnectionPlayer::instance().stopPing(), "stopPing");
  terminateTimer_ = core::time::singleShot(kTerminateCheck, this, [this] {
    if (connectivity_ && !connectivity_->isConnected()) {
      logger().i(QStringLiteral("CallConnectionManager: still no connection 30 s after it came back, ending the calls"));
      cm().terminateCalls();
    }
  });
}

}  // namespace sip
