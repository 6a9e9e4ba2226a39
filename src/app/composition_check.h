#pragma once
// The program's own check of its composition: every ports record the running program
// built (the holders', the deep-link handler's, the subscription manager's, the home
// screen's, the keypad's and the splash's), read back from what was built, and the
// ports each left empty. A port added to a record is covered without touching this.

#include <QString>
#include <QStringList>

namespace app {

class RootView;

// "Owner: port" for every empty port of the program built around `root`, in a fixed order.
QStringList unfilledPorts(RootView& root);

// What start-up does with them: a debug or test build refuses to go on (answers the
// error text, logged), a release build logs them once and goes on (answers empty).
QString enforceFilledPorts(RootView& root);

}  // namespace app
