#pragma once
// The times of the call-log and queue-log reports. The back end writes them in UTC,
// as "2024-05-01 10:20:30", "2024-05-01 10:20:30.000" or "2024-05-01 10:20:30.123456",
// sometimes with "T" or a zone. One strict reader takes them all as UTC; a time that
// is absent or unreadable stays absent rather than becoming the time of reading, so
// nothing derived from it (a stored key, a list position) changes between two syncs.

#include "core/time/date_time.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace models {

// yyyy-MM-dd, a blank or "T", HH:mm:ss, an optional "." and 1 to 9 fraction digits
// (kept to microseconds), an optional "Z" or offset (+HH:MM, +HHMM, +HH) that is
// honoured. Without a zone the time is UTC. Every field is range-checked.
std::optional<core::DateTime> parseReportTime(const QString& text);
std::optional<core::DateTime> parseReportTime(const std::optional<QString>& text);

// The plain form: the ISO-8601 form with a blank in place of the "T"
// ("2024-05-01 10:20:30.123Z" for UTC, no "Z" for local time).
QString plainText(const core::DateTime& value);

}  // namespace models
