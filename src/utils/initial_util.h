#pragma once

#include <QString>
#include <optional>

namespace utils {

// Two-letter avatar initials, or the empty text unless both names are given.
QString initialUtil(const std::optional<QString>& firstName, const std::optional<QString>& lastName);

}  // namespace utils
