#pragma once

#include <QString>

namespace utils {

// The country part of a locale in lower case, as the flag pictures are named:
// "en_GB" gives "gb", "zh_Hant_TW" gives "hanttw", "en" gives "".
QString processLocale(const QString& locale);

}  // namespace utils
