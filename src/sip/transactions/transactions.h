#pragma once
// Client and server transactions for a reliable transport: no timer ever
// retransmits, the waiting timers run 32 s and the closing ones 0 ms, so a
// closing state ends at the next turn of the event loop. The INVITE kinds have
// the Accepted state for 2xx responses.

#include "core/time/clock.h"
#include "sip/event_manager/event_manager.h"
#include "sip/outgoing_request.h"
#include "sip/user_agent_view.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace sip {

class IncomingMessage;
class IncomingRequest;
class IncomingResponse;
class OutgoingRequest;
class SocketTransport;
class TransactionBag;
class TransactionBase;

enum class TransactionState { TRYING, PROCEEDING, CALLING, ACCEPTED, COMPLETED, TERMINATED, CONFIRMED };
// "TransactionState." followed by the member's name.
QString toString(TransactionState state);

namespace transaction_timers {
inline constexpr core::time::Millis B{32000};
inline constexpr core::time::Millis F{32000};
inline constexpr core::time::Millis H{32000};
inline constexpr core::time::Millis L{32000};
inline constexpr core::time::Millis M{32000};
inline constexpr core::time::Millis D{0};
inline constexpr core::time::Millis I{0};
inline constexpr core::time::Millis J{0};
inline constexpr core::time::Millis K{0};
}  // namespace transaction_timers

// What transactions need of the user agent that owns them.
class TransactionUser : public UserAgentView {
 public:
  virtual TransactionBag& transactions() = 0;
  // Adds to the bag and announces it.
  virtual void newTransaction(const std::shared_ptr<TransactionBase>& transaction) = 0;
  // Takes out of the bag and announces it.
  virtual void destroyTransaction(TransactionBase* transaction) = 0;
};

class TransactionBase : public EventManager, public std::enable_shared_from_this<TransactionBase> {
 public:
  ~TransactionBase() override = default;

  QString id;
  TransactionUser* ua = nullptr;
  SocketTransport* transport = nullptr;
  TransactionState state = TransactionState::TRYING;
  std::shared_ptr<IncomingMessage> lastResponse;

  virtual QString className() const = 0;
  virtual void onTransportError() = 0;

 protected:
  TransactionBase(TransactionUser* ua, SocketTransport* transport);
  void stateChanged(TransactionState s);
  void destroy();
  bool sendText(const QString& text);
  // A timer whose callback keeps the transaction alive while it runs and does
  // nothing once the transaction is gone.
  template <typename Self>
  core::time::Timer arm(core::time::Millis delay, void (Self::*method)(), bool repeat = false);
};

// Client transactions report to the event bus of the request sender.
class ClientTransaction : public TransactionBase {
 public:
  std::shared_ptr<OutgoingRequest> request;

 protected:
  ClientTransaction(TransactionUser* ua, const UserAgentView& view, SocketTransport* transport,
                    std::shared_ptr<OutgoingRequest> request, std::shared_ptr<EventManager> eventHandlers);
  std::shared_ptr<EventManager> _eventHandlers;
};

class NonInviteClientTransaction final : public ClientTransaction {
 public:
  static std::shared_ptr<NonInviteClientTransaction> create(TransactionUser* ua, SocketTransport* transport,
                                                            std::shared_ptr<OutgoingRequest> request,
                                                            std::shared_ptr<EventManager> eventHandlers);
  QString className() const override { return QStringLiteral("NonInviteClientTransaction"); }
  void send();
  void receiveResponse(int statusCode, const std::shared_ptr<IncomingResponse>& response);
  void onTransportError() override;
  void timer_F();
  void timer_K();

 private:
  using ClientTransaction::ClientTransaction;
  core::time::Timer _timerF;
  core::time::Timer _timerK;
};

class InviteClientTransaction final : public ClientTransaction, public CancellableTransaction {
 public:
  static std::shared_ptr<InviteClientTransaction> create(TransactionUser* ua, SocketTransport* transport,
                                                         std::shared_ptr<OutgoingRequest> request,
                                                         std::shared_ptr<EventManager> eventHandlers);
  ~InviteClientTransaction() override;
  QString className() const override { return QStringLiteral("InviteClientTransaction"); }
  void send();
  void receiveResponse(int statusCode, const std::shared_ptr<IncomingResponse>& response);
  void cancel(const std::optional<QString>& reason) override;
  void sendACK(const IncomingResponse& response);
  void onTransportError() override;
  void timer_B();
  void timer_D();
  void timer_M();

 private:
  using ClientTransaction::ClientTransaction;
  core::time::Timer _timerB;
  core::time::Timer _timerD;
  core::time::Timer _timerM;
};

// The ACK for a 2xx: sent once, never in the bag, no state.
class AckClientTransaction final : public ClientTransaction {
 public:
  static std::shared_ptr<AckClientTransaction> create(SocketTransport* transport, const UserAgentView& view,
                                                      std::shared_ptr<OutgoingRequest> request,
                                                      std::shared_ptr<EventManager> eventHandlers);
  QString className() const override { return QStringLiteral("AckClientTransaction"); }
  void send();
  void onTransportError() override;

 private:
  using ClientTransaction::ClientTransaction;
};

class ServerTransaction : public TransactionBase {
 public:
  using Callback = std::function<void()>;
  std::shared_ptr<IncomingRequest> request;
  virtual void receiveResponse(int statusCode, std::shared_ptr<IncomingMessage> response, Callback onSuccess = {},
                               Callback onFailure = {}) = 0;

 protected:
  ServerTransaction(TransactionUser* ua, SocketTransport* transport, std::shared_ptr<IncomingRequest> request);
  bool _transportErrorSeen = false;
};

class NonInviteServerTransaction final : public ServerTransaction {
 public:
  static std::shared_ptr<NonInviteServerTransaction> create(TransactionUser* ua, SocketTransport* transport,
                                                            std::shared_ptr<IncomingRequest> request);
  QString className() const override { return QStringLiteral("NonInviteServerTransaction"); }
  void receiveResponse(int statusCode, std::shared_ptr<IncomingMessage> response, Callback onSuccess = {},
                       Callback onFailure = {}) override;
  void onTransportError() override;
  void timer_J();

 private:
  using ServerTransaction::ServerTransaction;
  core::time::Timer _timerJ;
};

class InviteServerTransaction final : public ServerTransaction {
 public:
  // Answers the INVITE with 100 at once.
  static std::shared_ptr<InviteServerTransaction> create(TransactionUser* ua, SocketTransport* transport,
                                                         std::shared_ptr<IncomingRequest> request);
  QString className() const override { return QStringLiteral("InviteServerTransaction"); }
  void receiveResponse(int statusCode, std::shared_ptr<IncomingMessage> response, Callback onSuccess = {},
                       Callback onFailure = {}) override;
  void resend_provisional();
  void onTransportError() override;
  void timer_H();
  void timer_I();
  void timer_L();
  // Moves to Confirmed without an event and arms timer I (the ACK of a failure).
  void confirm();
  bool resendingProvisional() const { return _resendProvisionalTimer.isActive(); }

 private:
  using ServerTransaction::ServerTransaction;
  core::time::Timer _resendProvisionalTimer;
  core::time::Timer _timerL;
  core::time::Timer _timerH;
  core::time::Timer _timerI;
};

// Live transactions keyed by class and branch.
class TransactionBag {
 public:
  void addTransaction(const std::shared_ptr<TransactionBase>& t);
  void removeTransaction(const TransactionBase* t);
  std::shared_ptr<TransactionBase> getTransaction(const QString& className, const QString& id) const;
  std::vector<std::shared_ptr<TransactionBase>> getAll(const QString& className) const;
  std::vector<std::shared_ptr<TransactionBase>> removeAll();
  int size() const { return static_cast<int>(map_.size()); }

 private:
  static QString buildKey(const QString& className, const QString& id);
  std::map<QString, std::shared_ptr<TransactionBase>> map_;
};

// True when the request was absorbed by a live server transaction (a
// retransmission, an ACK of a failure, a CANCEL answered here) and must not
// be processed further.
bool checkTransaction(TransactionBag& bag, IncomingRequest& request);

}  // namespace sip
