#pragma once
// Which view the KEYPAD tab shows for a state of the call state machine, and
// whether that state clears the number field. Pure: the page and its tests share it.

#include <QString>

namespace dial {

// The classes of the call state machine's states the page tells apart.
enum class DialStateKind {
  CallInitialState,
  ContactNameSearchedState,
  C2CDeskPhoneCallInitiatedState,
  CallConnectingState,
  CallAcceptedState,
  CallConfirmedState,
  CallConnectedState,
  CallConferenceState,
  CallInboundConnectingNotificationState,
  CallFailedState,
  CallResetState,
  CallEndedState,
  Other,
};
QString kindName(DialStateKind kind);

enum class DialViewKind {
  dialPad,
  callConnecting,
  callInboundNotificationConnecting,
  callInboundWhileIncall,
  callConnected,
  deskPhoneCallConnecting,
};
QString viewName(DialViewKind kind);

// What the choice reads of a state.
struct DialViewFacts {
  DialStateKind kind = DialStateKind::CallInitialState;
  int callCount = 0;             // the live calls
  bool firstCallInbound = false; // the first of them is inbound
  bool callConfirmed = false;    // the state's own call is confirmed (false without one)
  bool operator==(const DialViewFacts&) const = default;
};

// A second call rings over this one: two calls or more, the first inbound, and the
// state's call not yet confirmed.
bool secondCallRings(const DialViewFacts& facts);
DialViewKind chooseDialView(const DialViewFacts& facts);
// Connecting, connected, confirmed, failed, reset and ended states clear the field.
bool clearsNumberField(DialStateKind kind);

}  // namespace dial
