#pragma once
// The application logger every subsystem logs through. A message begins with the
// name of the class that logs it and a colon:
//
//     app_logger::Log::d(QStringLiteral("CallManager: call ended ") + id);
//
// Each message goes to the console (" APP_LOG ", timestamp, message, wrapped at 800
// code units) and, with the same timestamp, as a line of the APP log file. Nothing
// here throws to the caller or waits for the disk.

#include <QString>

namespace app_logger {

enum class Level { trace, error };

class Log {
 public:
  static Log& instance();

  // Trace line, written exactly as passed (a CR LF stays in the file).
  static void d(const QString& message);
  // Error line; each CR LF becomes LF, so the message continues on lines of its own.
  static void e(const QString& message);

  void log(Level level, const QString& message);

  static void printWrapped(const QString& text);

 private:
  Log() = default;
};

}  // namespace app_logger
