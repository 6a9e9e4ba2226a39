#pragma once
// What the responsiveness benchmark may ask the program to do through the stall probe
// (stall_probe.h): the user's actions that have no page to be driven through yet.

namespace app {

// Registers the actions; does nothing unless the probe was asked for.
void registerProbeActions();

}  // namespace app
