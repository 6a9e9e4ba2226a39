#pragma once
// The window comes up before the slow parts of start-up (opening the database files):
// it shows the splash's colour at once, and the rest runs after its first frame.

#include <QCoro/QCoroTask>
#include <QWidget>

#include "core/time/clock.h"

namespace app {

// A page in the splash's colour, shown until the root view replaces it.
QWidget* makeFirstFramePage(QWidget* parent);

// Resumes on a later turn of the event loop once `widget` has been painted (so the frame
// is on screen before the caller holds the loop), or after `limit` on the time seam when
// that does not happen: a widget that is not shown is never painted.
QCoro::Task<> untilFirstFrame(QWidget* widget, core::time::Millis limit);

}  // namespace app
