/*
 * Chooses the name at compile time from Qt's platform macros; a target matching none of them
 * answers "Unix".
 */
#include "utils/platform_name.h"

#include <QtGlobal>

namespace utils {

QString platformName() {
#if defined(Q_OS_WIN)
  return QStringLiteral("Windows");
#elif defined(Q_OS_MACOS)
  return QStringLiteral("macOS");
#elif defined(Q_OS_LINUX)
  return QStringLiteral("Linux");
#else
  return QStringLiteral("Unix");
#endif
}

}  // namespace utils
