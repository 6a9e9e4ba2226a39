#pragma once
// Where the launcher reports what it refuses: the application log, unless a test
// installs a hook to read the lines.

#include <QString>
#include <functional>

namespace launcher {

using LogHook = std::function<void(const QString& message)>;

// Installs a hook; an empty one restores the application log.
void setLogHook(LogHook hook);
void logError(const QString& message);

}  // namespace launcher
