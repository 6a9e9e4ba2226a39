#pragma once
// The program's entry sequence. Steps 5 to 10 (preferences, media player, date data,
// holder observer, database files, main window) are guarded: a failing step is logged
// and shown on a start-up error page, whose closing ends the program with exit code 1.

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QWidget;

namespace platform::window {
class AppWindow;
}

namespace app {

class RootView;

// The program's composition once the start-up steps have run (the application holder's
// slot is filled before, with the link source): the services, the user session, the call
// side, the signed-in shell and the root view in `window`, with the token manager given
// to the application holder. Every port the holders declare is filled here; the tests of
// the composition build it through this same function.
RootView* composeProgram(QWidget* window, platform::window::AppWindow* appWindow);

struct EntryStep {
  QString name;
  std::function<QCoro::Task<>()> run;
};

// Runs the steps in order; on the first failure logs "Startup: <name> FAILED → <error>"
// and returns the failure text; an empty text when all passed.
QCoro::Task<QString> runGuarded(std::vector<EntryStep> steps);

// A plain page saying start-up failed and why; closing it calls onClose.
QWidget* startupErrorPage(const QString& error, std::function<void()> onClose);

// Step 11: registering the URL scheme. Empty until the deep-link code fills it; start-up
// neither waits for it nor stops when it fails.
void setUrlSchemeRegistration(std::function<void()> hook);

// The whole program: returns the process exit code.
int run(int argc, char** argv);

}  // namespace app
