#pragma once
// Where the launcher reports what it refuses. Standard error until the
// application installs its logger.

#include <QString>
#include <functional>

namespace launcher {

using LogHook = std::function<void(const QString& message)>;

// Installs a hook; an empty one restores standard error.
void setLogHook(LogHook hook);
void logError(const QString& message);

}  // namespace launcher
