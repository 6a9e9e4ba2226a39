#pragma once
// When the program first shows something a user can use: the KEYPAD tab with its keys on
// screen. Logged as "Main: KEYPAD painted" once per process, so that the time from
// exec to a usable screen can be read from the log (the start-up benchmark does).

namespace app {

// Watches the application's paints until the KEYPAD tab's keys have been painted, then
// logs the line on the next turn of the event loop (after the frame was flushed) and
// stops watching.
void markUsableScreen();

}  // namespace app
