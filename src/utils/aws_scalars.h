#pragma once
// Readers of the GraphQL API's AWSDateTime, AWSDate and AWSTime scalars. A JSON null
// stands for an absent value. Each also accepts {"value": text}, the shape some
// records wrap their scalars in.

#include "core/json.h"
#include "core/time/date_time.h"

#include <optional>

namespace utils {

// The instant in UTC, or absent for anything unreadable. The fraction is cut to
// milliseconds; a text without zone designator is read as UTC; "Z" or a numeric
// offset after the time (with or without fraction) is honoured.
std::optional<core::DateTime> awsDateTimeFromJson(const Json& value);
std::optional<core::DateTime> awsDateTimeFromJson(const core::DateTime& value);

// The parsed value (a date-only text gives local midnight of that date), or absent
// for unreadable text and values of other types.
// Throws std::invalid_argument for an object whose "value" is missing or not a text.
std::optional<core::DateTime> awsDateFromJson(const Json& value);
std::optional<core::DateTime> awsDateFromJson(const core::DateTime& value);

// The time of day on today's UTC date, in UTC, or absent. The value's text form is
// used, so a time that carries its own "Z" or offset reads as absent.
std::optional<core::DateTime> awsTimeFromJson(const Json& value);

}  // namespace utils
