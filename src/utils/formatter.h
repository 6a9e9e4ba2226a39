#pragma once
// The date, time and duration texts the screens show. A text argument is ISO 8601 as
// core::DateTime::tryParse reads it; empty or unreadable text gives the empty text
// (except timeFormat12h). Output is English (United States).

#include "core/time/date_time.h"

#include <QString>
#include <chrono>
#include <optional>

namespace utils {

class Formatter {
 public:
  // Local time, "MMMM dd, hh:mm a" (fullMonth) or "MMM dd, hh:mm a".
  static QString dateTimeFormat(const QString& text, bool fullMonth = false);
  // "Today" when the text denotes today's local midnight, else local "MMMM dd".
  static QString dateFormatInDayNMonths(const QString& text);
  // The local calendar date, "y-MM-dd".
  static QString getDayYearMonthDayFromDate(const QString& text);
  // A text without a final "Z" is read as UTC; local "MM/dd/yyyy, h:mm a".
  static QString getDayYearMonthDayAndTimeFromDate(const QString& text);
  // "MMM dd, yyyy" in the value's own zone; empty when absent.
  static QString dateFormatWithMonthDayYear(const std::optional<core::DateTime>& value);
  // "MMMM dd, yyyy" as parsed, unconverted.
  static QString dateFormatWithYear(const QString& text);
  // "dd MMMM yyyy" as parsed, unconverted.
  static QString dateFormatWithDateMonthYear(const QString& text);
  // Local "h:mm a" in lower case ("2:07 pm"). Empty for an empty text; throws
  // std::invalid_argument for any other text that is not a date-time.
  static QString timeFormat12h(const QString& text);
  // Local "hh:mm a" in lower case ("02:05 pm").
  static QString timeJMFormat(const core::DateTime& value);
  // Local "MMM dd" ("Mar 05"); empty when the text is empty or not a date-time.
  static QString dateFormat(const QString& text);

  // Minutes within the hour and seconds, "05:03"; whole hours are dropped.
  static QString formatDuration(std::chrono::microseconds d);
  // "01:05:03" with at least one whole hour, else "05:03".
  static QString timeLimitFormat(std::chrono::microseconds d);
  // "05m:07s", or "05:07s" when compact. The seconds are rounded up and carried, so 59.2 s
  // reads "01m:00s". A value that is not a finite number reads as 0.
  static QString convertToMinutesSeconds(double seconds, bool compact = false);
};

}  // namespace utils
