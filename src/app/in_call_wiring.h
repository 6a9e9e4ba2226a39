#pragma once
// The call views of the KEYPAD tab and the call badges, over the program's holders:
// the call state machine, the application holder, the user session, the network
// monitor, the call manager and analytics. The read interfaces of features still to
// come (recording, notes, voicemail drop) keep
// their neutral defaults.

namespace mwb {
class MWBBloc;
struct MWBPorts;
}  // namespace mwb

namespace app {

// Before the root view is built (installHome does it). Also fills the root view's
// monitor/whisper/barge holder slot.
void wireInCallViews();

// The root view's monitor/whisper/barge holder; null before the root view.
mwb::MWBBloc* rootMwbBloc();
mwb::MWBPorts programMwbPorts();

}  // namespace app
