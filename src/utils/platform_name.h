#pragma once
// The operating system as this program names it to its peers (the SIP User-Agent)
// and in its start line: "Windows", "Linux" or "macOS", the one it was built for.

#include <QString>

namespace utils {

QString platformName();

}  // namespace utils
