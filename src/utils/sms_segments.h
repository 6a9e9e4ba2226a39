#pragma once
// How many SMS a text is sent as (3GPP TS 23.038). A text made only of the GSM 7-bit
// default alphabet and its extension table is counted in septets (an extension
// character takes two: the escape and the character); any other text goes as UCS-2
// in UTF-16 units (a surrogate pair takes two). One message holds 160 septets or 70
// units; a longer text is split into parts of 153 septets or 67 units, and a part
// never ends between an escape and its character or inside a surrogate pair.

#include <QString>

namespace utils {

struct SmsSegments {
  enum class Encoding { Gsm7, Ucs2 };

  // The number of messages; 0 for the empty text.
  static int count(const QString& text);
  static Encoding encoding(const QString& text);

  // 0 for a character outside the GSM alphabet, 1 for the default table, 2 for the
  // extension table.
  static int gsmSeptets(char16_t unit);
};

}  // namespace utils
