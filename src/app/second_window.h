#pragma once
// A second window (a log viewer) is a second process of the same executable, started with
// "multi_window", a window id and its description: JSON, or "@" and the path of an
// owner-only file holding the JSON (read, then deleted), since the content can exceed
// what one argument may carry.

#include "core/json.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace app {

struct SecondWindowArgs {
  qint64 windowId = 0;
  QString type;  // empty when absent
  bool typePresent = false;
  QString initialContent;
  QString filePath;
  // Set by the opener: the window's title, its frame (then centred on its screen when
  // `centre`), and the name of the opener's channel (empty: none).
  QString title;
  std::optional<QRect> frame;
  bool centre = false;
  QString channel;
};

// Reads the arguments after the program name. Errors (bad id, bad JSON, missing or
// foreign-owned file) come back as text.
std::optional<SecondWindowArgs> parseSecondWindowArgs(const QStringList& args, QString* error);

// Writes a description into an owner-only file and returns the "@path" argument.
QString writeDescriptionFile(const Json& description, QString* error);

using SecondWindowPage = std::function<QWidget*(const SecondWindowArgs&)>;
// The diagnostics code registers its viewers by "type".
void registerSecondWindowPage(const QString& type, SecondWindowPage page);

// Opens a second window: a new process of this program (or of program, when given) with
// the description passed by file. Answers the process id, or 0 when it could not start.
// The window is the user's: it is not recorded as a helper, and closing it ends nothing else.
qint64 openSecondWindow(qint64 windowId, const Json& description, const QString& program = {});

// While it lives, second windows opened without a program start this one: a test that
// runs the program's composition inside its own executable points them at the program.
class ScopedSecondWindowProgram {
 public:
  explicit ScopedSecondWindowProgram(QString program);
  ~ScopedSecondWindowProgram();
  ScopedSecondWindowProgram(const ScopedSecondWindowProgram&) = delete;
  ScopedSecondWindowProgram& operator=(const ScopedSecondWindowProgram&) = delete;

 private:
  QString previous_;
};

// Applies the opener's title and frame to the window, centred when asked.
void applyWindowFrame(QWidget* window, const SecondWindowArgs& args);

// The shell of a second window: the page for the type, or the unknown-type page.
QWidget* kestrelioMaterialApp(const SecondWindowArgs& args);

}  // namespace app
