#include "sip/call_sounds.h"

#include "sip/call_manager.h"
#include "sip/connectivity_source.h"

namespace sip {

CallSounds& CallSounds::instance() {
  static CallSounds sounds;
  return sounds;
}

CallSounds::CallSounds(CallSoundEffectManager* sounds, DesktopInboundCallManager* inbound)
    : sounds_(sounds ? sounds : &CallSoundEffectManager::instance()),
      inbound_(inbound ? inbound : &DesktopInboundCallManager::instance()) {}

CallSounds::~CallSounds() = default;

std::vector<CallManagerListener*> CallSounds::listenersForStart() {
  // The call manager has taken the previous start's listeners out already; the
  // old connection manager may still be on the stack of a report, so it goes on
  // a later turn, deaf from now on.
  if (connection_) {
    connection_->detach();
    connection_.release()->deleteLater();
  }
  connection_ = std::make_unique<CallConnectionManager>(connectivity_.data(), callManager_);
  return {sounds_, connection_.get(), inbound_};
}

void CallSounds::stopAllRinging() {
  sounds_->stopRingtone();
  inbound_->stopRingtone();
}

void CallSounds::installInto(CallManagerStartHook& hook) {
  // Whatever another part brought before stays, after ours.
  auto previous = hook.listenersForStart;
  hook.listenersForStart = [this, previous] {
    auto listeners = listenersForStart();
    if (previous)
      for (auto* l : previous()) listeners.push_back(l);
    return listeners;
  };
  hook.stopAllRinging = [this] { stopAllRinging(); };
}

}  // namespace sip
