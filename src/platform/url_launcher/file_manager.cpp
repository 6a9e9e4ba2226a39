/*
 * Opens a path in the desktop's file manager by running a replaceable command. One process-wide
 * command record is shared by the setter and the opener; the opener turns the path absolute, lets
 * the record build the argument list, and awaits the process runner.
 */
#include "platform/url_launcher/file_manager.h"

#include <QDir>
#include <QFileInfo>

#include "platform/url_launcher/launcher_log.h"
#include "platform/url_launcher/process_runner.h"

namespace launcher {
namespace {

FileManagerCommand& current() {
  static FileManagerCommand command = defaultFileManagerCommand();
  return command;
}

}  // namespace

FileManagerCommand defaultFileManagerCommand() {
#ifdef Q_OS_WIN
  return {QStringLiteral("explorer"), [](const QString& p) { return QStringList{QDir::toNativeSeparators(p)}; }};
#else
  // For /home/u/a.pdf this yields /home/u, while the folder /home/u yields itself. A path that
  // does not exist is not a directory, so its parent is opened.
  return {QStringLiteral("xdg-open"), [](const QString& p) {
            const QFileInfo info(p);
            return QStringList{info.isDir() ? info.absoluteFilePath() : info.absolutePath()};
          }};
#endif
}

void setFileManagerCommand(FileManagerCommand command) {
  current() = command.program.isEmpty() ? defaultFileManagerCommand() : std::move(command);
}

QCoro::Task<void> openPathOnExplorer(QString path) {
  if (path.trimmed().isEmpty()) throw std::invalid_argument("openPathOnExplorer: empty path");
  // An absolute path cannot be read as an option by the program.
  const QString absolute = QFileInfo(path).absoluteFilePath();
  // A copy held across the co_await: runProgram takes the program name by reference, and
  // setFileManagerCommand may replace the shared record meanwhile.
  const FileManagerCommand command = current();
  const ProcessResult r = co_await runProgram(command.program, command.arguments(absolute));
  if (!r.started) {
    logError(QStringLiteral("openPathOnExplorer: could not start %1").arg(command.program));
    throw std::runtime_error(("Could not start " + command.program).toStdString());
  }
}

}  // namespace launcher
