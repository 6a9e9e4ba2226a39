#pragma once

#include <QString>

struct StringCasingExtension {
  // The first character in upper case, the rest in lower case ("aBC" -> "Abc").
  static QString toCapitalizedFirst(const QString& text);
};
