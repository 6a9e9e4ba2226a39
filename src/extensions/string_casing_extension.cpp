/*
 * Recases the text as one word: "NEW YORK" becomes "New york".
 */
#include "extensions/string_casing_extension.h"

QString StringCasingExtension::toCapitalizedFirst(const QString& text) {
  if (text.isEmpty()) return text;
  return text.left(1).toUpper() + text.mid(1).toLower();
}
