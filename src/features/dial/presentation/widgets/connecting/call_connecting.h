#pragma once
// The views before a call is answered: an outgoing call being set up or an incoming
// one ringing (callConnecting), and an incoming call announced before its INVITE
// arrived (callInboundNotificationConnecting). They render one call state and send
// every action as an event, after the current frame.

#include "bloc/call/call_state.h"
#include "features/dial/presentation/widgets/in_call/in_call_ports.h"

#include <QWidget>

class Tween;

namespace dial {

class CallConnectingView : public QWidget {
  Q_OBJECT
 public:
  CallConnectingView(const bloc::CallBlocState& state, const InCallPorts& ports, Tween* ring, QWidget* parent = nullptr);

  QString header() const { return header_; }
  QString queueLine() const { return queueLine_; }

 private:
  QWidget* buttonRow(QWidget* parent);
  QWidget* holdCard();

  const InCallPorts& ports_;
  CallFacts call_;
  std::vector<CallPtr> calls_;
  QString header_;
  QString queueName_;
  QString queueLine_;
};

class CallInboundNotificationConnectingView : public QWidget {
  Q_OBJECT
 public:
  CallInboundNotificationConnectingView(const bloc::CallBlocState& state, Tween* ring, QWidget* parent = nullptr);
};

// "CONNECTING..." for an outgoing call (or none); for an incoming one "QUEUE CALL"
// when it came through a queue, else "INBOUND DIRECT CALL".
QString connectingHeader(const CallFacts& call);

}  // namespace dial
