/*
 * Decides from a few plain facts which view the keypad tab shows and whether the typed number is
 * cleared, and gives kinds and views printable names. The kind of state picks the view; the call
 * facts matter just for the connecting and in-call kinds, where secondCallRings can switch to the
 * view for a second inbound call. The functions keep no state, so equal facts give equal answers.
 */
#include "features/dial/presentation/pages/dial_view_choice.h"

namespace dial {

QString kindName(DialStateKind kind) {
  switch (kind) {
    case DialStateKind::CallInitialState: return QStringLiteral("CallInitialState");
    case DialStateKind::ContactNameSearchedState: return QStringLiteral("ContactNameSearchedState");
    case DialStateKind::C2CDeskPhoneCallInitiatedState: return QStringLiteral("C2CDeskPhoneCallInitiatedState");
    case DialStateKind::CallConnectingState: return QStringLiteral("CallConnectingState");
    case DialStateKind::CallAcceptedState: return QStringLiteral("CallAcceptedState");
    case DialStateKind::CallConfirmedState: return QStringLiteral("CallConfirmedState");
    case DialStateKind::CallConnectedState: return QStringLiteral("CallConnectedState");
    case DialStateKind::CallConferenceState: return QStringLiteral("CallConferenceState");
    case DialStateKind::CallInboundConnectingNotificationState:
      return QStringLiteral("CallInboundConnectingNotificationState");
    case DialStateKind::CallFailedState: return QStringLiteral("CallFailedState");
    case DialStateKind::CallResetState: return QStringLiteral("CallResetState");
    case DialStateKind::CallEndedState: return QStringLiteral("CallEndedState");
    case DialStateKind::Other: return QStringLiteral("CallState");
  }
  // Reached just for a value outside the enum. The switch has no default, which lets a compiler
  // warn when a new kind is added without a name.
  return {};
}

QString viewName(DialViewKind kind) {
  switch (kind) {
    case DialViewKind::dialPad: return QStringLiteral("dialPad");
    case DialViewKind::callConnecting: return QStringLiteral("callConnecting");
    case DialViewKind::callInboundNotificationConnecting: return QStringLiteral("callInboundNotificationConnecting");
    case DialViewKind::callInboundWhileIncall: return QStringLiteral("callInboundWhileIncall");
    case DialViewKind::callConnected: return QStringLiteral("callConnected");
    case DialViewKind::deskPhoneCallConnecting: return QStringLiteral("deskPhoneCallConnecting");
  }
  return {};
}

// With callCount 2, an inbound first call and callConfirmed false this is true; a callCount of 1
// or a confirmed call makes it false.
bool secondCallRings(const DialViewFacts& f) { return f.callCount >= 2 && f.firstCallInbound && !f.callConfirmed; }

DialViewKind chooseDialView(const DialViewFacts& f) {
  switch (f.kind) {
    case DialStateKind::CallInboundConnectingNotificationState: return DialViewKind::callInboundNotificationConnecting;
    case DialStateKind::CallFailedState:
    case DialStateKind::CallResetState:
    case DialStateKind::CallEndedState:
    case DialStateKind::CallInitialState: return DialViewKind::dialPad;
    // A ringing second call takes precedence over the connecting view here and over the connected
    // view below. The other kinds don't look at the call facts.
    case DialStateKind::CallConnectingState:
      return secondCallRings(f) ? DialViewKind::callInboundWhileIncall : DialViewKind::callConnecting;
    case DialStateKind::CallConnectedState:
    case DialStateKind::CallConferenceState:
    case DialStateKind::CallAcceptedState:
    case DialStateKind::CallConfirmedState:
      return secondCallRings(f) ? DialViewKind::callInboundWhileIncall : DialViewKind::callConnected;
    case DialStateKind::C2CDeskPhoneCallInitiatedState: return DialViewKind::deskPhoneCallConnecting;
    // These kinds show the pad whatever callCount says.
    case DialStateKind::ContactNameSearchedState:
    case DialStateKind::Other: return DialViewKind::dialPad;
  }
  return DialViewKind::dialPad;
}

bool clearsNumberField(DialStateKind kind) {
  switch (kind) {
    case DialStateKind::CallConnectingState:
    case DialStateKind::CallConnectedState:
    case DialStateKind::CallConfirmedState:
    case DialStateKind::CallFailedState:
    case DialStateKind::CallResetState:
    case DialStateKind::CallEndedState: return true;
    // Initial, accepted, conference, inbound notification, desk phone, name search and other
    // states end here and leave the typed digits alone. For a name search this matters, since the
    // number is still being entered.
    default: return false;
  }
}

}  // namespace dial
