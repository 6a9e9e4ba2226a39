#pragma once
// Puts the call views into the KEYPAD tab (connecting, connected, a second call
// ringing, an announced incoming call) and the call badges over the application.

#include "features/dial/presentation/widgets/in_call/in_call_ports.h"

namespace dial {

// The views read and send through `ports`, which must outlive them.
void registerInCallViews(const InCallPorts* ports);
void unregisterInCallViews();

}  // namespace dial
