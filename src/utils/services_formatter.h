#pragma once
// The date and duration texts of the SMS screens and the voicemail-drop details.

#include "core/time/date_time.h"

#include <QString>

namespace services {

class Formatter {
 public:
  // "hh:mm a" in lower case ("02:07 pm"), in the value's own zone.
  static QString timeJMFormat(const core::DateTime& value);
  // Local "MMM dd"; empty for empty or unreadable text.
  static QString dateFormat(const QString& text);
  // Always the long form, "05m:07s".
  static QString convertToMinutesSeconds(double seconds);
};

}  // namespace services
