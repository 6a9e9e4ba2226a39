#pragma once
// Repairs of the date-time texts that the reports and the live feed give, and the
// text form of a date window's bounds.

#include <QString>

namespace extensions {

struct DateTimeExtension {
  // A text ending in "000" gets those three characters replaced by "Z"; any other
  // text is returned unchanged ("...30.123000" gives "...30.123Z").
  static QString replaceLastThreeZerosToZ(const QString& text);
  // The text unchanged when isValidFormat holds, else followed by ".000Z".
  static QString addLastThreeZerosToZ(const QString& text);
  // Every blank turned into "T", then "Z" appended.
  static QString toTAndAppendZFormat(const QString& text);
};

// "yyyy-MM-dd HH:mm:ss.<digits>Z", the plain form of a UTC time with a fraction.
bool isValidFormat(const QString& text);

// True when the text reads as a date-time whose microseconds within the
// millisecond are not zero.
bool hasMicrosecondInformation(const QString& text);

}  // namespace extensions
