#pragma once
// The base of every call event, and the broadcast stream that carries them.
// It lives in the SIP library so that the session events (sip::CallManagerEvent)
// and the call state machine's own events derive from one base without the SIP
// library depending on the state machine.

#include <QObject>
#include <QString>

#include <memory>

namespace sip {
class RTCSession;
}

namespace bloc {

struct CallEvent {
  CallEvent() = default;
  CallEvent(const CallEvent&) = default;
  CallEvent& operator=(const CallEvent&) = default;
  virtual ~CallEvent() = default;

  // The call session the event concerns; none for what the user asks.
  virtual std::shared_ptr<sip::RTCSession> eventSession() const { return nullptr; }
  // The session's id, or empty without a session.
  QString id() const;
};

using CallEventPtr = std::shared_ptr<const CallEvent>;

}  // namespace bloc

Q_DECLARE_METATYPE(bloc::CallEventPtr)

namespace sip {

// A broadcast stream: every reader connected when an event is published gets
// it, in the order the readers connected; nothing is kept for late readers.
class CallEventStream : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  void publish(bloc::CallEventPtr event) { Q_EMIT published(event); }

  // The event as the given type, or null when it is another kind.
  template <typename E>
  static const E* as(const bloc::CallEventPtr& event) {
    return dynamic_cast<const E*>(event.get());
  }

 Q_SIGNALS:
  void published(bloc::CallEventPtr event);
};

}  // namespace sip
