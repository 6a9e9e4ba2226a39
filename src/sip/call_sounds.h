#pragma once
// What the sounds and the ringing bring to every start of the call manager: the
// sound-effect manager, a fresh call connection manager (the previous start's
// one leaves, so one loss gives one ping however often the manager started) and
// the desktop inbound-call manager, in that order; and stopping all ringing.

#include "sip/call_connection_manager.h"
#include "sip/call_manager_types.h"
#include "sip/call_sound_effect_manager.h"
#include "sip/desktop_inbound_call_manager.h"

#include <QPointer>

#include <memory>
#include <vector>

namespace sip {

struct CallManagerStartHook;

class CallSounds {
 public:
  static CallSounds& instance();
  // The process-wide managers unless others are given (tests).
  explicit CallSounds(CallSoundEffectManager* sounds = nullptr, DesktopInboundCallManager* inbound = nullptr);
  ~CallSounds();

  // The connectivity monitor each call connection manager subscribes to.
  void setConnectivity(ConnectivitySource* source) { connectivity_ = source; }
  // The call manager the connection managers act on (the process-wide one without).
  void setCallManager(CallManager* manager) { callManager_ = manager; }

  std::vector<CallManagerListener*> listenersForStart();
  void stopAllRinging();
  // Fills the hook's stopAllRinging and puts our listeners first in its
  // listenersForStart (listeners another part installed follow them).
  void installInto(CallManagerStartHook& hook);

  CallSoundEffectManager& sounds() const { return *sounds_; }
  DesktopInboundCallManager& inbound() const { return *inbound_; }
  CallConnectionManager* connectionManager() const { return connection_.get(); }

 private:
  CallSoundEffectManager* sounds_;
  DesktopInboundCallManager* inbound_;
  QPointer<ConnectivitySource> connectivity_;
  CallManager* callManager_ = nullptr;
  std::unique_ptr<CallConnectionManager> connection_;
};

}  // namespace sip
