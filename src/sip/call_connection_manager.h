#pragma once
// Keeps calls through short network losses: while the network is down during a
// call the plug-in plays the reconnection ping; once it is back, the calls are
// ended 30 s later should the network then be gone again. Each start of the call
// manager makes one; connectivity changes count only after a REGISTERED.

#include "core/time/clock.h"
#include "sip/call_manager_types.h"
#include "sip/connectivity_source.h"

#include <QObject>
#include <QPointer>

#include <optional>

class CallReconnectionPlayer;

namespace sip {

class CallManager;

class CallConnectionManager final : public QObject, public CallManagerListener {
  Q_OBJECT
 public:
  static constexpr core::time::Millis kTerminateCheck{30000};

  // Subscribes to the connectivity source at once (none: never a change).
  // Without a call manager the process-wide one.
  explicit CallConnectionManager(ConnectivitySource* connectivity, CallManager* callManager = nullptr);
  ~CallConnectionManager() override;

  // Ends the subscription: no change reaches this manager any more.
  void detach();

  void callStateChanged(Call& call, const CallManagerState& state) override;
  void transportStateChanged(const TransportState&) override {}
  void registrationStateChanged(const RegistrationState& state) override;

  bool isPinging = false;
  bool isArmed = false;
  bool isTerminateCheckPending() const { return terminateTimer_.isActive(); }

 private:
  CallManager& cm() const;
  void onConnectionChange(bool online);

  QPointer<ConnectivitySource> connectivity_;
  CallManager* callManager_;
  QMetaObject::Connection subscription_;
  std::optional<bool> last_;
  core::time::Timer terminateTimer_;
};

}  // namespace sip
