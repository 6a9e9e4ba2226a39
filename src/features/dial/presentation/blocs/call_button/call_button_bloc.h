#pragma once
// Whether the keypad's call button shows that a call can go out now: the user
// agent registered, its transport connected and the computer online. Turning
// ready shows at once; turning not ready shows only when a check 5 s later still
// finds it so, since registration and network flaps usually heal within that time.

#include "core/bloc/bloc.h"
#include "core/time/clock.h"
#include "sip/call_manager_types.h"
#include "sip/connectivity_source.h"

#include <QMetaObject>
#include <memory>

namespace sip {
class CallManager;
}  // namespace sip

namespace dial {

struct EnableCallButton {
  bool operator==(const EnableCallButton&) const = default;
};
struct DisableCallButton {
  bool operator==(const DisableCallButton&) const = default;
};
struct ConnectionLostEvent {
  bool operator==(const ConnectionLostEvent&) const = default;
};
struct ConnectionRestoredEvent {
  bool operator==(const ConnectionRestoredEvent&) const = default;
};

enum class CallButtonState { CallButtonEnabled, CallButtonDisabled };

// What the button reads of the call manager; the program's is over the singleton.
class CallButtonCallManager {
 public:
  virtual ~CallButtonCallManager() = default;
  virtual bool hasUserAgent() const = 0;
  virtual bool isRegistered() const = 0;  // false without a user agent
  virtual bool isConnected() const = 0;   // false without a user agent
  virtual void addListener(sip::CallManagerListener* listener) = 0;
  virtual void removeListener(sip::CallManagerListener* listener) = 0;

  // Over sip::CallManager::instance().
  static CallButtonCallManager& process();
};

class CallButtonBloc : public core::bloc::Bloc<CallButtonState> {
 public:
  static constexpr core::time::Millis kRecheck{5000};

  CallButtonBloc(CallButtonCallManager& callManager, sip::ConnectivitySource* connectionManager);
  ~CallButtonBloc() override;

  void toggleEnableOrDisableCallButton();
  void enableButton();
  bool hasPendingRecheck() const { return recheckTimer_.isActive(); }

 protected:
  void onClose() override;

 private:
  class Listener;
  bool ready() const;

  CallButtonCallManager& callManager_;
  sip::ConnectivitySource* connectionManager_;
  core::time::Timer recheckTimer_;
  QMetaObject::Connection connectionSubscription_;
  std::unique_ptr<Listener> listener_;
  bool lastOnline_ = true;
};

}  // namespace dial
