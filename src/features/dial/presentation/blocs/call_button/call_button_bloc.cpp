/*
 * Turns reports from the SIP call manager and the connectivity source into an enabled or disabled
 * button. Some reports enable it outright; the others go through toggleEnableOrDisableCallButton,
 * which enables at once when ready() holds and otherwise arms a single recheck timer. After
 * construction the state changes only in the handlers of EnableCallButton and DisableCallButton.
 * The call manager and the connectivity source are not owned and must outlive the bloc.
 */
#include "features/dial/presentation/blocs/call_button/call_button_bloc.h"

#include "sip/call_manager.h"
#include "sip/connectivity_source.h"
#include "sip/ua.h"

namespace dial {

namespace {

// Keeps no state: each query fetches the current user agent again, so one that is created or
// replaced later is picked up.
class ProcessCallManager final : public CallButtonCallManager {
 public:
  bool hasUserAgent() const override { return sip::callManager().ua() != nullptr; }
  bool isRegistered() const override {
    auto* ua = sip::callManager().ua();
    return ua && ua->isRegistered();
  }
  bool isConnected() const override {
    auto* ua = sip::callManager().ua();
    return ua && ua->isConnected();
  }
  void addListener(sip::CallManagerListener* l) override { sip::callManager().addListener(l); }
  void removeListener(sip::CallManagerListener* l) override { sip::callManager().removeListener(l); }
};

}  // namespace

CallButtonCallManager& CallButtonCallManager::process() {
  static ProcessCallManager manager;
  return manager;
}

class CallButtonBloc::Listener final : public sip::CallManagerListener {
 public:
  explicit Listener(CallButtonBloc& bloc) : bloc_(bloc) {}
  void callStateChanged(sip::Call&, const sip::CallManagerState& state) override {
    if (bloc_.isClosed()) return;
    // Enables without asking ready(), and leaves a pending recheck running, which can still
    // disable the button when it fires.
    if (state.state == sip::CallStateEnum::CALL_INITIATION) bloc_.enableButton();
  }
  void registrationStateChanged(const sip::RegistrationState& state) override {
    if (bloc_.isClosed()) return;
    switch (state.state) {
      case sip::RegistrationStateEnum::REGISTERED: bloc_.enableButton(); break;
      case sip::RegistrationStateEnum::UNREGISTERED:
      case sip::RegistrationStateEnum::REGISTRATION_FAILED: bloc_.toggleEnableOrDisableCallButton(); break;
      case sip::RegistrationStateEnum::NONE: break;
    }
  }
  void transportStateChanged(const sip::TransportState& state) override {
    if (bloc_.isClosed()) return;
    switch (state.state) {
      case sip::TransportStateEnum::CONNECTED:
        bloc_.add(ConnectionRestoredEvent{});
        bloc_.enableButton();
        break;
      case sip::TransportStateEnum::DISCONNECTED:
        // While ready() is false, both this event's handler and the direct call below restart the
        // recheck, so the wait counts from whichever runs last.
        bloc_.add(ConnectionLostEvent{});
        bloc_.toggleEnableOrDisableCallButton();
        break;
      default: break;
    }
  }

 private:
  CallButtonBloc& bloc_;
};

// The first state looks at the user agent and its registration alone. The toggle that ends the
// constructor also weighs transport and connectivity, so a bloc that starts enabled without a
// transport is disabled only if the recheck agrees.
CallButtonBloc::CallButtonBloc(CallButtonCallManager& callManager, sip::ConnectivitySource* connectionManager)
    : Bloc(callManager.hasUserAgent() && callManager.isRegistered() ? CallButtonState::CallButtonEnabled
                                                                     : CallButtonState::CallButtonDisabled),
      callManager_(callManager),
      connectionManager_(connectionManager) {
  on<EnableCallButton>([this](const EnableCallButton&) { emit(CallButtonState::CallButtonEnabled); });
  on<DisableCallButton>([this](const DisableCallButton&) { emit(CallButtonState::CallButtonDisabled); });
  on<ConnectionLostEvent>([this](const ConnectionLostEvent&) { toggleEnableOrDisableCallButton(); });
  on<ConnectionRestoredEvent>([this](const ConnectionRestoredEvent&) {
    recheckTimer_.cancel();
    toggleEnableOrDisableCallButton();
  });
  if (connectionManager_) {
    lastOnline_ = connectionManager_->isConnected();
    connectionSubscription_ = QObject::connect(connectionManager_, &sip::ConnectivitySource::statusChanged, this,
                                               [this](bool online) {
                                                 // A repeated status is dropped; a second offline
                                                 // report would otherwise restart the wait and put
                                                 // off the disabling.
                                                 if (online == lastOnline_) return;
                                                 lastOnline_ = online;
                                                 if (isClosed()) return;
                                                 if (online)
                                                   add(ConnectionRestoredEvent{});
                                                 else
                                                   add(ConnectionLostEvent{});
                                               });
  }
  listener_ = std::make_unique<Listener>(*this);
  callManager_.addListener(listener_.get());
  toggleEnableOrDisableCallButton();
}

// Closing happens here because a virtual call made from the base destructor would no longer reach
// this class's onClose.
CallButtonBloc::~CallButtonBloc() { close(); }

bool CallButtonBloc::ready() const {
  // Without a connectivity source the computer counts as online.
  const bool online = connectionManager_ ? connectionManager_->isConnected() : true;
  return callManager_.hasUserAgent() && callManager_.isRegistered() && callManager_.isConnected() && online;
}

void CallButtonBloc::enableButton() {
  if (!isClosed()) add(EnableCallButton{});
}

void CallButtonBloc::toggleEnableOrDisableCallButton() {
  // Cancelling first keeps at most one recheck pending: not ready at 0 s and again at 3 s gives
  // one check, at 8 s.
  recheckTimer_.cancel();
  if (ready()) {
    enableButton();
    return;
  }
  recheckTimer_ = core::time::singleShot(kRecheck, this, [this] {
    if (isClosed()) return;
    if (ready())
      add(EnableCallButton{});
    else
      add(DisableCallButton{});
  });
}

void CallButtonBloc::onClose() {
  recheckTimer_.cancel();
  QObject::disconnect(connectionSubscription_);
  if (listener_) {
    // The call manager holds a raw pointer, so the listener is removed there before it is
    // destroyed.
    callManager_.removeListener(listener_.get());
    listener_.reset();
  }
}

}  // namespace dial
