#pragma once
// Where core's own error lines go: a state holder's failed or unhandled event, a
// detached task's escaped exception. core sits below the loggers, so it writes through
// this seam instead of naming them; the APP logger installs itself as the sink, and
// until a sink is installed the lines go to Qt's warning channel, never nowhere.

#include <QString>

namespace core {

using ErrorSink = void (*)(const QString& message);

// Replaces the sink and returns the one it replaces; nullptr means Qt's warning
// channel. Safe from any thread.
ErrorSink setErrorSink(ErrorSink sink);
// Writes one error line through the current sink.
void logError(const QString& message);

}  // namespace core
