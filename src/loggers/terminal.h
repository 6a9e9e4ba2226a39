#pragma once
// What a console line is to the person who started the program, and which lines the
// terminal takes. A terminal shown to a user gets only the notices (where the log files
// are) and the errors; everything else is in the log files. Pipes, files and installed
// console sinks get every line.

#include <QString>

namespace loggers {

enum class LineKind { trace, notice, error };

// printLine and printWrapped of log_output.h for a line of that kind (theirs are traces).
void printLine(const QString& line, LineKind kind);
void printWrapped(const QString& text, LineKind kind);

// Whether standard output takes trace lines too; off, it keeps the notices and errors.
void setTraceOnStdout(bool on);
bool traceOnStdout();
// The program's choice: KQ_CONSOLE=all prints every line, KQ_CONSOLE=errors only the
// notices and errors; unset, a pipe or file takes every line and a terminal the notices
// and errors.
bool traceOnStdoutFromEnvironment(bool stdoutIsTerminal);

}  // namespace loggers
