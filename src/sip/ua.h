#pragma once
// The SIP user agent: owns the settings, the transport with the transaction
// bag, the registrator, the dialogs, the call sessions and the MESSAGE and
// OPTIONS handlers; turns transport callbacks into events, and routes every
// received message.

#include "core/time/clock.h"
#include "sip/config.h"
#include "sip/dialog.h"
#include "sip/event_manager/event_manager.h"
#include "sip/event_manager/events.h"
#include "sip/name_addr_header.h"
#include "sip/transactions/transactions.h"
#include "sip/connectivity_source.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace webrtc {
class WebRtcEngine;
}

namespace sip {

class Applicant;
class CallManagerHooks;
class IncomingResponse;
class Message;
class Options;
class Registrator;
class RTCSession;
class SocketTransport;
struct CallOptions;

struct DynamicSettings {
  std::optional<bool> register_;
};

class UA : public EventManager, public TransactionUser {
 public:
  enum Status { INIT = 0, READY = 1, USER_CLOSED = 2, NOT_READY = 3 };

  // Throws ConfigurationError when the settings fail their checks. The hooks
  // and the connectivity source must outlive the user agent.
  explicit UA(const config::Given& given, const CallManagerHooks* hooks = nullptr,
              ConnectivitySource* connectivity = nullptr);
  ~UA() override;

  void start();
  void stop();
  void register_();
  void unregister();
  // Completes with true once the unregister request has ended (whatever its
  // answer), false on a refusal by registration failure or after 5 s.
  void unregisterAll(std::function<void(bool)> done);
  // The same outcome, awaited. Defined inline below: compiled where it is used,
  // since clang cannot build a coroutine with the fuzzer's instrumentation.
  QCoro::Task<bool> unregisterAll();
  static constexpr core::time::Millis kUnregisterAllLimit{5000};

  bool isRegistered() const;
  bool isConnected() const;
  int status() const { return _status; }
  RTCSession* currentSession() const;
  bool set(const QString& parameter, const QString& value);
  std::optional<URI> normalizeTarget(const QString& target) const;

  // UserAgentView / TransactionUser
  const Settings& configuration() const override { return _configuration; }
  const Contact& contact() const override { return _contact; }
  Contact& contact() { return _contact; }
  TransactionBag& transactions() override { return *_transactions; }
  void newTransaction(const std::shared_ptr<TransactionBase>& transaction) override;
  void destroyTransaction(TransactionBase* transaction) override;

  SocketTransport* transport() const { return _transport.get(); }
  Registrator& registrator() { return *_registrator; }

  // Registration reports.
  void registered(const IncomingResponse& response);
  void unregistered(std::optional<int> statusCode, const std::optional<QString>& reason,
                    const std::optional<QString>& cause);
  void registrationFailed(int statusCode, const QString& reason);

  // Bookkeeping of dialogs, sessions and handlers.
  void newDialog(const std::shared_ptr<Dialog>& dialog);
  void destroyDialog(const Dialog& dialog);
  std::shared_ptr<Dialog> _findDialog(const QString& callId, const QString& fromTag, const QString& toTag) const;
  void newRTCSession(const QString& originator, const std::shared_ptr<IncomingRequest>& request,
                     const std::shared_ptr<RTCSession>& session,
                     const std::shared_ptr<OutgoingRequest>& outgoing = nullptr);
  void destroyRTCSession(const RTCSession& session);
  RTCSession* _findSession(const QString& callId, const std::optional<QString>& fromTag,
                           const std::optional<QString>& toTag) const;
  void newMessage(const std::shared_ptr<Message>& message, const QString& originator,
                  const std::shared_ptr<IncomingRequest>& request);
  void newOptions(const std::shared_ptr<Options>& options, const std::shared_ptr<IncomingRequest>& request);
  void destroyMessage(const Applicant* applicant);
  int applicantCount() const { return static_cast<int>(_applicants.size()); }
  int dialogCount() const { return static_cast<int>(_dialogs.size()); }

  // Makes the call session of an incoming INVITE; without one, incoming calls
  // are refused as no listener would take them.
  std::function<std::shared_ptr<RTCSession>(UA&)> sessionFactory;

  // The media engine of the call sessions; unless a factory is set already, the
  // session factory then makes real sessions over it. Not owned.
  void setWebRtcEngine(webrtc::WebRtcEngine* engine);
  webrtc::WebRtcEngine* webRtcEngine() const { return _engine; }
  // Places a call: a new session for the participant map (its "number" is
  // dialled), connecting without being waited for. Throws TypeError for an empty
  // or undiallable number before anything is made or sent.
  std::shared_ptr<RTCSession> call(const Json& participant, CallOptions options);
  int sessionCount() const { return static_cast<int>(_sessions.size()); }
  // The call manager was started less than 20 s ago: the first REGISTER waits 300 ms.
  std::function<bool()> isFromTerminatedState;

  // The transport's data callback, also the entry point of tests.
  void onTransportData(const QByteArray& data);

 private:
  void _loadConfig(const config::Given& given);
  void onTransportConnecting();
  void onTransportConnect();
  void onTransportReconnectToCall();
  void onTransportDisconnect(const ErrorCause& cause);
  void receiveRequest(const std::shared_ptr<IncomingRequest>& request);

  Settings _configuration;
  std::optional<DynamicSettings> _dynConfiguration;
  std::map<std::tuple<QString, QString, QString>, std::shared_ptr<Dialog>> _dialogs;
  std::vector<std::shared_ptr<Applicant>> _applicants;
  std::vector<std::pair<QString, std::shared_ptr<RTCSession>>> _sessions;
  std::unique_ptr<SocketTransport> _transport;
  Contact _contact;
  int _status = INIT;
  std::unique_ptr<TransactionBag> _transactions = std::make_unique<TransactionBag>();
  std::unique_ptr<Registrator> _registrator;
  bool _stopping = false;
  webrtc::WebRtcEngine* _engine = nullptr;
};

// Resumes the awaiting coroutine with the outcome of an unregister-all.
struct UnregisterAllAwaiter {
  struct State {
    std::optional<bool> result;
    std::coroutine_handle<> waiting;
  };
  std::shared_ptr<State> state;
  bool await_ready() const noexcept { return state->result.has_value(); }
  void await_suspend(std::coroutine_handle<> h) noexcept { state->waiting = h; }
  bool await_resume() const noexcept { return *state->result; }
};

inline QCoro::Task<bool> UA::unregisterAll() {
  auto state = std::make_shared<UnregisterAllAwaiter::State>();
  unregisterAll([state](bool result) {
    state->result = result;
    if (const auto h = std::exchange(state->waiting, {})) h.resume();
  });
  // A named awaiter: g++ 12 destroys a braced temporary inside co_await twice.
  UnregisterAllAwaiter awaiter{state};
  co_return co_await awaiter;
}

}  // namespace sip
