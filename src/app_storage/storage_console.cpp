#include "app_storage/storage_console.h"

#include <QMutex>

#include "loggers/log_output.h"

#include <cstdio>

#if __has_include(<execinfo.h>)
#include <execinfo.h>
#endif

namespace app_storage::console {
namespace {
Capture* current = nullptr;
// The files are opened on workers: their lines come from there, one file at a time.
QMutex lock;
}

Capture::Capture() : previous_(current) {
  QMutexLocker l(&lock);
  current = this;
}
Capture::~Capture() {
  QMutexLocker l(&lock);
  current = previous_;
}

void print(const QString& line) {
  QMutexLocker l(&lock);
  if (current) {
    current->lines_ << line;
    return;
  }
  // A trace like the loggers' own: a terminal leaves it to the log files.
  loggers::printLine(line);
}

QString stackTrace() {
#if __has_include(<execinfo.h>)
  void* frames[32];
  const int n = backtrace(frames, 32);
  char** names = backtrace_symbols(frames, n);
  QStringList out;
  for (int i = 1; names && i < n; ++i) out << QString::fromLocal8Bit(names[i]);
  std::free(names);
  return out.join(u'\n');
#else
  return QString();
#endif
}

}  // namespace app_storage::console
