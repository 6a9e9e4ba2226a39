#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

namespace launcher {

struct ProcessResult {
  bool started = false;
  int exitCode = -1;
  QByteArray output;  // standard output; standard error is discarded
};

// Starts `program` with `arguments` as separate words (no shell sees them) and
// completes when it exits, or at once when it cannot be started.
QCoro::Task<ProcessResult> runProgram(const QString& program, const QStringList& arguments);

}  // namespace launcher
