#pragma once
// The connected-call view: who is on the call and for how long, whether it is being
// recorded, the control grid, the buttons that end the call or complete a transfer,
// the voicemail-drop bar, and the card of the call on hold when there are two calls.
// Built from one state of the call state machine; every action is an event.

#include "bloc/call/call_state.h"
#include "features/dial/presentation/widgets/in_call/call_control_grid.h"
#include "features/dial/presentation/widgets/in_call/in_call_ports.h"

#include <QWidget>

namespace dial {

class CallConnectedView : public QWidget {
  Q_OBJECT
 public:
  CallConnectedView(const bloc::CallBlocState& state, const InCallPorts& ports, QWidget* parent = nullptr);

  CallControlGrid* grid() const { return grid_; }
  // The name and number lines as shown, top to bottom, left to right.
  QStringList partyLines() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QWidget* header();
  QWidget* partiesRow();
  QWidget* buttonRow();
  QWidget* holdCard();
  void endCall();

  const InCallPorts& ports_;
  bloc::CallBlocState state_;
  CallFacts call_;
  std::vector<CallPtr> calls_;
  std::vector<models::Participant> parties_;
  CallControlGrid* grid_ = nullptr;
  QWidget* card_ = nullptr;
};

// The name and number lines of the session's parties (getParticipants): the widget
// and its lines; none without parties.
QWidget* participantLines(const CallFacts& call, QStringList* lines, QWidget* parent);
// The voicemail-drop button's bar: the button when the user may drop voicemail, the
// call is answered and the call goes out (or the live feed says it does).
QWidget* speakerAndVoicemailDropBar(const InCallPorts& ports, const CallFacts& call, int height, QWidget* parent);

}  // namespace dial
