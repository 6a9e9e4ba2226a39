#pragma once
// The call history's state holders in the application: the root view's filter state
// holders, and the history state holder with the row menu's state holder, which the
// signed-in shell makes as soon as it is built, loads at once and closes with itself.

#include "features/calls/call_activity/presentation/blocs/call_activity/call_activity_bloc.h"

#include <QPointer>
#include <functional>

namespace app {

// Before the root view is built; once per process (a second call changes nothing).
// `ports` gives the history's outside parts (tests); by default the program's own,
// with the connection manager for reconnections.
void installHistory(std::function<call_activity::CallActivityPorts()> ports = {});

// The history state holder of the shell standing now, none without a shell.
call_activity::CallActivityBloc* callActivityBloc();

}  // namespace app
