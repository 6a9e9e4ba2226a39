#pragma once
// Shows a file or folder in the desktop's file manager (a finished download).

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

namespace launcher {

struct FileManagerCommand {
  QString program;
  // The arguments for an absolute path; the path is always one word of its own.
  std::function<QStringList(const QString& absolutePath)> arguments;
};

// "explorer" and the path on Windows; elsewhere xdg-open on the file's folder
// (or on the folder itself).
FileManagerCommand defaultFileManagerCommand();

// Replaces the command (tests, other desktops); an empty program restores the default.
void setFileManagerCommand(FileManagerCommand command);

// Starts the file manager on `path` without a shell and waits for the program to
// exit, ignoring its output and exit code. Raises std::invalid_argument for an
// empty path and std::runtime_error when the program cannot be started.
QCoro::Task<void> openPathOnExplorer(QString path);

}  // namespace launcher
