#pragma once
// The user agent's view of a call session. The call sessions themselves are
// built separately; the user agent only stores, finds and hands requests to them.

#include "sip/event_manager/events.h"

#include <QString>

#include <memory>

namespace sip {

class IncomingRequest;
class OutgoingRequest;

class RTCSession {
 public:
  static constexpr int STATUS_CANCELED = 7;
  static constexpr int STATUS_TERMINATED = 8;

  virtual ~RTCSession() = default;
  virtual QString id() const = 0;
  virtual int status() const = 0;
  virtual void terminate() = 0;
  virtual void receiveRequest(const std::shared_ptr<IncomingRequest>& request) = 0;
  virtual void init_incoming(const std::shared_ptr<IncomingRequest>& request) = 0;

  bool ended() const { return status() == STATUS_CANCELED || status() == STATUS_TERMINATED; }
};

// Raised by the user agent when a call session starts.
struct EventNewRTCSession {
  std::shared_ptr<RTCSession> session;
  QString originator;
  std::shared_ptr<IncomingRequest> request;
  std::shared_ptr<OutgoingRequest> outgoing;
};

}  // namespace sip
