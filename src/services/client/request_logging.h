#pragma once
// The request-logging switch and level, set by the diagnostics settings and read
// by the logging and error-handling links each time a request or error passes;
// and the masking every logged request goes through.

#include "core/json.h"

#include <QString>

namespace services {

enum class LoggingLevel { info, warn, error, none };

class RequestLogging {
 public:
  static bool enabled();
  static void setEnabled(bool on);
  static LoggingLevel level();
  static void setLevel(LoggingLevel level);
  // Errors are logged at the ERROR and INFO levels while the switch is on.
  static bool logsErrors();

  // Longest string value written to the log as it is; longer ones are cut.
  static constexpr int kMaxLoggedValueChars = 200;

  // The variables as one line with no white space: values of keys that name a
  // secret (containing password, token, secret, authorization or key, in any case)
  // replaced by "***",
  // long string values cut; an empty map is "{}".
  static QString variablesText(const Json& variables);
  // The document on one line, every run of white space one blank.
  static QString documentText(const QString& document);
  // True for a key whose value must never reach a log.
  static bool isSecretKey(const QString& key);
  // A URL with its query's "header" part and any api key hidden.
  static QString maskedUrl(const QString& url);
};

// Restores the switch and level when the scope ends (tests).
class ScopedRequestLogging {
 public:
  ScopedRequestLogging(bool on, LoggingLevel level);
  ~ScopedRequestLogging();
  ScopedRequestLogging(const ScopedRequestLogging&) = delete;
  ScopedRequestLogging& operator=(const ScopedRequestLogging&) = delete;

 private:
  bool on_;
  LoggingLevel level_;
};

}  // namespace services
