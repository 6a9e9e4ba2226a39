#pragma once
// A measuring aid for the responsiveness benchmark, inert unless KQ_STALL_PROBE is set
// in the environment ("1": heartbeat and commands; "commands": commands only): a 4 ms
// heartbeat on the event loop records how late each beat
// runs (a late beat is a turn of the loop that held it), with the time on the
// system's monotonic clock so a driver in another process can cut the record into
// phases. The driver talks over standard input, one command a line:
//   dump <path>      writes every beat so far as "<ms since boot> <lateness ms>" lines,
//                    then answers "probe: dumped <path>" on standard output
//   <action> <text>  runs an action registered by the program (what a user would do)
// Every answer is one line on standard output beginning "probe: ".

#include <QString>
#include <functional>

namespace app::stall_probe {

// Whether KQ_STALL_PROBE asks for the probe in this process.
bool requested();

// Starts the heartbeat and the command reader; does nothing unless requested.
void installFromEnvironment();

// An action the driver may run by name; the text after the name is its argument.
void registerAction(const QString& name, std::function<void(const QString& argument)> action);

// One line "probe: <text>" on standard output (the driver's channel).
void answer(const QString& text);

}  // namespace app::stall_probe
