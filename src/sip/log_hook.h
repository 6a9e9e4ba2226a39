#pragma once
// Where the SIP stack's own log goes. The stack log has no output of its own;
// the application connects a sink here (for example to its APP logger) when it
// wants the stack's traces. Until then everything written is discarded.

#include <QString>

namespace sip {

enum class LogLevel { Debug, Info, Warning, Error };

using LogSink = void (*)(LogLevel level, const QString& message);

// Replaces the sink; nullptr restores the default, which discards.
void setLogSink(LogSink sink);
LogSink logSink();

}  // namespace sip
