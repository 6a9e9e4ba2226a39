#pragma once
// Keypad tones and other INFO requests of a call session: one tone sent as an
// INFO of type "application/dtmf-relay", a received tone, and a received INFO of
// any other type.

#include "sip/enums.h"
#include "sip/event_manager/event_manager.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace sip {

class IncomingRequest;
class RTCSession;

struct DtmfSendOptions {
  QStringList extraHeaders;
  std::shared_ptr<EventManager> eventHandlers;
  int duration = 100;
  int interToneGap = 500;
};

// One tone. Emits EventSucceeded when its INFO got a 2xx, EventOnFialed and
// EventCallFailed when it got an error response.
class DTMF : public EventManager, public std::enable_shared_from_this<DTMF> {
 public:
  explicit DTMF(const std::shared_ptr<RTCSession>& session, DtmfMode mode = DtmfMode::INFO);

  std::weak_ptr<RTCSession> session;
  DtmfMode mode;
  QString tone;
  int duration = 0;
  int interToneGap = 0;
  std::shared_ptr<IncomingRequest> request;

  // Throws InvalidStateError outside status 6 and 9, TypeError "Invalid tone: "
  // for anything but one of 0-9 A-D R # *.
  void send(const QString& tone, const DtmfSendOptions& options = {});
  // Answers 200; a first body line that names a tone announces it on the session.
  void init_incoming(const std::shared_ptr<IncomingRequest>& request);

  // The body of a tone's INFO.
  static QString body(const QString& tone, int duration);

 private:
  std::shared_ptr<EventManager> _eventHandlers;
};

// A received INFO that is no keypad tone.
class Info : public EventManager {
 public:
  explicit Info(const std::shared_ptr<RTCSession>& session) : session(session) {}
  std::weak_ptr<RTCSession> session;
  std::shared_ptr<IncomingRequest> request;
  void init_incoming(const std::shared_ptr<IncomingRequest>& request);
};

}  // namespace sip
