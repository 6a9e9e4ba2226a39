#pragma once
// Date patterns in the LDML field syntax, for English (United States), the one
// formatting locale of the screens.
//
//   y      year, no leading zeros      yy   two-digit year    yyyy  four-digit year
//   M, MM  month number                MMM  "Mar"              MMMM  "March"
//   d, dd  day of month                E... "Tue", EEEE "Tuesday"
//   h, hh  hour of the 12-hour clock   H, HH  hour of the 24-hour clock
//   m, mm  minute                      s, ss  second          a     "AM" / "PM"
//   'text' literal text ('' is a quote); other non-letters are copied.
//
// The value is formatted in its own zone (UTC or local), unconverted.

#include "core/time/date_time.h"

#include <QString>
#include <QStringView>

namespace utils {

QString formatDate(const core::DateTime& value, QStringView pattern);

// The decimal text of a number, padded on the left with "0" to at least `width`
// characters.
QString padNumber(qint64 value, int width = 2);

// The locale's preferred hour-and-minute form (skeleton "jm").
inline constexpr QStringView kHourMinuteSkeleton = u"h:mm a";

}  // namespace utils
