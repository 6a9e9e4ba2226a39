#pragma once
// A second caller rings while a call is in progress: the upper card keeps the call in
// progress in sight (REC badge, timer, the other party), the lower one shows the
// caller with three choices: end the current call and answer, turn the caller away,
// or hold the current call and answer.

#include "bloc/call/call_state.h"
#include "features/dial/presentation/widgets/in_call/in_call_ports.h"

#include <QWidget>

namespace dial {

class CallInboundWhileIncallView : public QWidget {
  Q_OBJECT
 public:
  CallInboundWhileIncallView(const bloc::CallBlocState& state, const InCallPorts& ports, QWidget* parent = nullptr);

 private:
  QWidget* upperCard(const std::vector<models::Participant>& participants, const std::vector<CallPtr>& calls);
  QWidget* lowerCard();
  QWidget* choices(QWidget* parent);

  const InCallPorts& ports_;
  CallFacts ringing_;
};

}  // namespace dial
