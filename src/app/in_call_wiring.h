#pragma once
// The call views of the KEYPAD tab and the call badges, over the program's holders:
// the call state machine, the application holder, the user session, the network
// monitor, the call manager and analytics. The read interfaces of features still to
// come (recording, notes, monitor/whisper/barge, voicemail drop, the live feed) keep
// their neutral defaults.

namespace app {

// Before the root view is built (installHome does it).
void wireInCallViews();

}  // namespace app
