#pragma once
// The add-to-call and transfer sheets and the in-call contact panel in the program:
// their ports over the call state machine, the application holder, analytics, the
// browser and the browser-extension bridge; the colleague and contact lists over the
// shell's own holders; and the three slide-up panels they fill.

namespace app {

void wireAddToCall();

}  // namespace app
