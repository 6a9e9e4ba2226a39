#include "features/dial/presentation/pages/dial_call_state.h"

#include "sip/call.h"
#include "widgets/keypad_widget.h"

#include <QPointer>

namespace dial {

DialStateKind dialStateKindOf(const bloc::CallBlocState& s) {
  using K = DialStateKind;
  if (s.is<bloc::CallInitialState>()) return K::CallInitialState;
  if (s.is<bloc::ContactNameSearchedState>()) return K::ContactNameSearchedState;
  if (s.is<bloc::C2CDeskPhoneCallInitiatedState>()) return K::C2CDeskPhoneCallInitiatedState;
  if (s.is<bloc::CallConnectingState>()) return K::CallConnectingState;
  if (s.is<bloc::CallAcceptedState>()) return K::CallAcceptedState;
  if (s.is<bloc::CallConfirmedState>()) return K::CallConfirmedState;
  if (s.is<bloc::CallConnectedState>()) return K::CallConnectedState;
  if (s.is<bloc::CallConferenceState>()) return K::CallConferenceState;
  if (s.is<bloc::CallInboundConnectingNotificationState>()) return K::CallInboundConnectingNotificationState;
  if (s.is<bloc::CallFailedState>()) return K::CallFailedState;
  if (s.is<bloc::CallResetState>()) return K::CallResetState;
  if (s.is<bloc::CallEndedState>()) return K::CallEndedState;
  return K::Other;
}

DialViewFacts dialViewFactsOf(const bloc::CallBlocState& s) {
  const bloc::CallState& base = s.base();
  DialViewFacts f;
  f.kind = dialStateKindOf(s);
  f.callCount = int(base.calls.size());
  f.firstCallInbound = !base.calls.empty() && base.calls.front() &&
                       base.calls.front()->direction == sip::CallDirectionEnum::INBOUND;
  f.callConfirmed = base.call && base.call->isConfirmed;
  return f;
}

DialPageState dialPageStateOf(const bloc::CallBlocState& s) {
  const bloc::CallState& base = s.base();
  DialPageState p;
  p.facts = dialViewFactsOf(s);
  p.hasCall = base.call != nullptr;
  p.participants = base.participants;
  if (const auto* named = s.as<bloc::ContactNameSearchedState>()) p.contactName = named->contactName;
  p.stampMicros = base.stamp.time.microsecondsSinceEpoch();
  p.stampSequence = base.stamp.sequence;
  return p;
}

DialPagePorts callBlocPorts(bloc::CallBloc& callBloc, DialPagePorts base) {
  QPointer<bloc::CallBloc> holder(&callBloc);
  base.makeCall = [holder](const Json& participant) {
    if (holder) holder->add(bloc::OnMakeCallEvent(participant));
  };
  base.searchName = [holder](const QString& text) {
    if (holder) holder->add(bloc::OnContactNameSearchEvent(text));
  };
  return base;
}

void followCallBloc(DialPadWidget& page, bloc::CallBloc& callBloc) {
  page.setState(dialPageStateOf(callBloc.state()));
  QPointer<DialPadWidget> p(&page);
  callBloc.listen(&page, [p](const bloc::CallBlocState& s) {
    if (p) p->setState(dialPageStateOf(s));
  });
}

void sendTouchTonesTo(bloc::CallBloc& callBloc) {
  QPointer<bloc::CallBloc> holder(&callBloc);
  KeypadWidget::touchToneSender() = [holder](const std::shared_ptr<sip::Call>& call, const QString& tone) {
    if (holder) holder->add(bloc::OnSendTouchToneEvent(tone, call));
  };
}

}  // namespace dial
