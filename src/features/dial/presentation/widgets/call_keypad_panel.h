#pragma once
// The KEYPAD tab's part of the program's wiring: the home screen's slide-up panel
// builds the in-call keypad for the call of the state that asks for it, and a
// keypad bound to a call sends its keys into the call.

namespace dial {
void registerCallKeypadPanel();
// Keys of a bound keypad go to the call's session as SIP INFO. The call state
// machine takes this over once it handles the touch-tone event.
void installTouchTones();
}
