#pragma once
// A dialog of an INVITE session: its identity, route set and remote target,
// the CSeq order of received requests, one offer at a time, and the in-dialog
// requests the session sends through it.

#include "sip/constants.h"
#include "sip/event_manager/event_manager.h"
#include "sip/uri.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <tuple>

namespace sip {

class IncomingMessage;
class IncomingRequest;
class IncomingResponse;
class OutgoingRequest;
class RequestSender;
class RTCSession;
class UA;

struct DialogId {
  QString call_id;
  QString local_tag;
  QString remote_tag;

  // The key under which the user agent keeps the dialog: the three ids as a
  // tuple, so that ("ab", "c") and ("a", "bc") never meet.
  std::tuple<QString, QString, QString> key() const { return {call_id, local_tag, remote_tag}; }
  QString toString() const { return call_id + local_tag + remote_tag; }
  bool operator==(const DialogId&) const = default;
};

class Dialog : public std::enable_shared_from_this<Dialog> {
 public:
  static constexpr int STATUS_EARLY = 1;
  static constexpr int STATUS_CONFIRMED = 2;

  // Throws TypeError "unable to create a Dialog without Contact header field".
  // The dialog registers itself with the user agent.
  static std::shared_ptr<Dialog> create(RTCSession* owner, UA& ua, IncomingMessage& message, const QString& type,
                                        int state = STATUS_CONFIRMED);

  struct RequestOptions {
    QStringList extraHeaders;
    std::shared_ptr<EventManager> eventHandlers;
    std::optional<QString> body;
  };

  void update(IncomingMessage& message, const QString& type);
  std::shared_ptr<OutgoingRequest> sendRequest(SipMethod method, RequestOptions options = {});
  void receiveRequest(const std::shared_ptr<IncomingRequest>& request);
  void terminate();

  RTCSession* owner;
  bool uacPendingReply = false;
  bool uasPendingReply = false;
  DialogId id;

  int state() const { return _state; }
  const std::optional<qint64>& remoteSeqnum() const { return _remoteSeqnum; }
  const std::optional<qint64>& localSeqnum() const { return _localSeqnum; }
  const URI& remoteTarget() const { return *_remoteTarget; }
  const QStringList& routeSet() const { return _routeSet; }
  void setLocalSeqnum(qint64 n) { _localSeqnum = n; }
  UA& ua() const { return _ua; }

 private:
  Dialog(RTCSession* owner, UA& ua);
  bool _checkInDialogRequest(const std::shared_ptr<IncomingRequest>& request);
  void _watchServerTransaction(const std::shared_ptr<IncomingRequest>& request, bool clearsUasPending,
                               bool refreshesOnAccept, bool refreshesOnComplete);

  UA& _ua;
  int _state = STATUS_CONFIRMED;
  std::optional<qint64> _remoteSeqnum;
  std::optional<URI> _localUri;
  std::optional<URI> _remoteUri;
  std::optional<URI> _remoteTarget;
  QStringList _routeSet;
  std::optional<qint64> _ackSeqnum;
  std::optional<qint64> _localSeqnum;
};

// Sends one in-dialog request and turns its outcome into the session's events.
class DialogRequestSender : public std::enable_shared_from_this<DialogRequestSender> {
 public:
  DialogRequestSender(std::shared_ptr<Dialog> dialog, std::shared_ptr<OutgoingRequest> request,
                      std::shared_ptr<EventManager> eventHandlers);
  void send();
  const std::shared_ptr<OutgoingRequest>& request() const { return _request; }

 private:
  void _receiveResponse(const std::shared_ptr<IncomingResponse>& response);
  std::shared_ptr<Dialog> _dialog;
  std::shared_ptr<OutgoingRequest> _request;
  std::shared_ptr<EventManager> _eventHandlers;
  // Held by its transaction, which in turn holds this sender; a strong
  // reference here would keep the three alive forever.
  std::weak_ptr<RequestSender> _request_sender;
};

}  // namespace sip
