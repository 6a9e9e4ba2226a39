#pragma once

#include <QMap>
#include <QString>
#include <optional>

namespace utils {

// Splits a display name into {"firstName", "lastName"}: three words give two first
// names and a last name, otherwise the first two words count and the rest is
// dropped. Words are split at commas and white space and written Capitalised.
QMap<QString, QString> parseFullName(const std::optional<QString>& name);

}  // namespace utils
