#pragma once
// Stand-in for the call session until it is built: the fields the user agent
// reads and writes, and an end that only marks it ended. It sends nothing.

#include <QString>

#include <memory>

namespace sip {

class IncomingRequest;
class OutgoingRequest;
class UserAgentView;

class RTCSession {
 public:
  static constexpr int STATUS_NULL = 0;
  static constexpr int STATUS_CANCELED = 7;
  static constexpr int STATUS_TERMINATED = 8;

  explicit RTCSession(const UserAgentView& ua) : ua_(&ua) {}
  virtual ~RTCSession() = default;

  const UserAgentView& ua() const { return *ua_; }
  // The Call-ID followed by the From tag; the key of the user agent's session map.
  QString id;
  int status = STATUS_NULL;
  bool isAttemptingTransfer = false;
  bool isAttemptingBlindTransfer = false;
  bool add2Call = false;

  bool isEnded() const { return status == STATUS_CANCELED || status == STATUS_TERMINATED; }
  virtual void terminate() { status = STATUS_TERMINATED; }

  // Requests the user agent routes to the session: an initial INVITE, and
  // requests of its dialogs. The stand-in ignores them.
  virtual void init_incoming(const std::shared_ptr<IncomingRequest>& /*request*/) {}
  virtual void receiveRequest(const std::shared_ptr<IncomingRequest>& /*request*/) {}

 private:
  const UserAgentView* ua_;
};

// Raised by the user agent when a call session starts.
struct EventNewRTCSession {
  std::shared_ptr<RTCSession> session;
  QString originator;
  std::shared_ptr<IncomingRequest> request;
  std::shared_ptr<OutgoingRequest> outgoing;
};

}  // namespace sip
