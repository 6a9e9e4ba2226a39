/*
 * Turns the states of the call state machine into plain data for the dial page, and turns the
 * page's actions back into events. One path runs from a state through dialStateKindOf and
 * dialViewFactsOf to dialPageStateOf, whose result is handed to the page's setState. The other
 * runs through port closures that add events to the holder while it still exists. The program's
 * holder is a single weak pointer, so setProgramCallBloc has to run before the first
 * makeProgramDialPadRoot for the kept page to be wired to it.
 */
#include "features/dial/presentation/pages/dial_call_state.h"

#include "app_storage/app_storage.h"
#include "bloc/user_bloc.h"
#include "loggers/app_logger.h"
#include "features/dial/presentation/widgets/in_call/in_call_ports.h"
#include "sip/call.h"
#include "widgets/keypad_widget.h"

#include <QCoreApplication>
#include <QPointer>
#include <exception>

namespace dial {

// The tests run from top to bottom and the first match wins. A state that matches none becomes
// Other, which chooseDialView answers with the dial pad.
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
  // The list is tested for emptiness and its first pointer for null before the direction is read,
  // so a state without calls gives false. Two calls with an inbound first one and an unconfirmed
  // own call give 2, true, false, which secondCallRings accepts.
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
  // The name is filled for this one state; for the others contactName keeps its default.
  if (const auto* named = s.as<bloc::ContactNameSearchedState>()) p.contactName = named->contactName;
  p.stampMicros = base.stamp.time.microsecondsSinceEpoch();
  p.stampSequence = base.stamp.sequence;
  p.callState = s;
  return p;
}

// The base ports come in by value and keep their other members; makeCall and searchName are
// replaced. The closures hold a weak pointer, so a port called after the holder is gone does
// nothing.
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
  // The current state is applied before listening, so the page need not wait for the next change
  // to show a call already running.
  page.setState(dialPageStateOf(callBloc.state()));
  QPointer<DialPadWidget> p(&page);
  callBloc.listen(&page, [p](const bloc::CallBlocState& s) {
    if (p) p->setState(dialPageStateOf(s));
  });
}

void sendTouchTonesTo(bloc::CallBloc& callBloc) {
  QPointer<bloc::CallBloc> holder(&callBloc);
  // The sender is one shared slot of KeypadWidget, so a later call replaces the earlier target.
  // The event takes the tone first and the call second, the reverse of the closure's parameters.
  KeypadWidget::touchToneSender() = [holder](const std::shared_ptr<sip::Call>& call, const QString& tone) {
    if (holder) holder->add(bloc::OnSendTouchToneEvent(tone, call));
  };
}

namespace {
QPointer<bloc::CallBloc>& programBloc() {
  // The weak pointer turns null when the holder is destroyed, and programCallBloc then returns
  // null instead of a dangling address.
  static QPointer<bloc::CallBloc> b;
  return b;
}
}  // namespace

void setProgramCallBloc(bloc::CallBloc* callBloc) {
  programBloc() = callBloc;
  if (callBloc) sendTouchTonesTo(*callBloc);
}

bloc::CallBloc* programCallBloc() { return programBloc().data(); }

DialPagePorts programDialPagePorts() {
  DialPagePorts ports;
  // The user is read from storage whenever the port is called, while the number list and call
  // holder below are picked once, when the ports are built.
  ports.currentUser = []() -> std::optional<auth::User> {
    try {
      return app_storage::AppStorage::instance().readingUser(
          [](const std::optional<app_storage::RUser>& stored) -> std::optional<auth::User> {
            if (!stored) return std::nullopt;
            return stored->toEntity();
          });
    } catch (const std::exception& e) {
      // No database open (yet): the caller-ID line waits for the numbers.
      app_logger::Log::e(QStringLiteral("DialPadWidget: stored user: ") + QString::fromUtf8(e.what()));
      return std::nullopt;
    }
  };
  if (auto* user = bloc::UserBloc::instance()) ports.phoneNumbers = &user->phoneNumbersBloc();
  ports.callerId = CallerIdPorts::program();
  ports.dial = &DialPorts::program();
  if (bloc::CallBloc* callBloc = programCallBloc()) ports = callBlocPorts(*callBloc, ports);
  return ports;
}

DialPadRoot* makeProgramDialPadRoot(QWidget* parent) {
  if (CallRecordingSource* recording = InCallPorts::program().recording.data()) recording->provide();
  // One page for the program's life, hosted by each root the router builds.
  static QPointer<DialPadWidget> kept;
  // Later roots reuse the page with the ports and listener of the first call. If the page has been
  // destroyed, the weak pointer is null and a new one is built.
  if (kept) return new DialPadRoot(kept.data(), parent);
  auto* page = new DialPadWidget(programDialPagePorts());
  if (bloc::CallBloc* callBloc = programCallBloc()) followCallBloc(*page, *callBloc);
  kept = page;
  // The page must go while the application object still exists, because a widget may not outlive
  // it. The static needs no capture, and deleting a null pointer is harmless.
  if (QCoreApplication::instance())
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, page, [] { delete kept.data(); });
  return new DialPadRoot(page, parent);
}

}  // namespace dial
