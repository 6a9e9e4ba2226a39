#pragma once
// What the APP and SIP loggers share: the console seam, the timestamp of a log line
// and the wrapping of console text.

#include "core/time/date_time.h"

#include <QString>
#include <functional>

namespace loggers {

// Receives one console line, without its line end. The default writes to standard
// output; tests and benchmarks install their own.
using ConsoleSink = std::function<void(const QString&)>;

void printLine(const QString& line);
void setConsoleSink(ConsoleSink sink);  // an empty sink restores standard output

// Installs a console sink for the lifetime of this object.
class ScopedConsoleSink {
 public:
  explicit ScopedConsoleSink(ConsoleSink sink);
  ~ScopedConsoleSink();
  ScopedConsoleSink(const ScopedConsoleSink&) = delete;
  ScopedConsoleSink& operator=(const ScopedConsoleSink&) = delete;

 private:
  ConsoleSink previous_;
};

// "yyyy-MM-dd HH:mm:ss.mmm" in the value's own zone, followed by three more digits
// when the microseconds within the millisecond are not zero.
QString timestamp(const core::DateTime& when);

// Prints text as console lines of at most 800 UTF-16 code units. Line terminators
// (LF, CR, U+2028, U+2029) end a line and are not printed; empty lines print nothing.
void printWrapped(const QString& text);

constexpr int kConsoleLineWidth = 800;

// Outside text made safe to put inside one log line: control characters (C0, DEL,
// C1) and the Unicode line and paragraph separators become \xHH or \uHHHH, and a
// backslash is doubled, so the text can neither start a forged line nor pass for an
// escape.
QString escapeControls(const QString& text);

// A dialled number as it may be logged: its last four digits after "…" (the number
// a user called is theirs, not the log's); "" without digits.
QString numberForLog(const QString& number);

}  // namespace loggers
