#pragma once
// Readers and writers of the back end's date and time scalars (AWSDateTime,
// AWSDate, AWSTime) as the schema records use them.

#include "core/json.h"
#include "core/time/date_time.h"

#include <optional>

namespace graphql::scalars {

// An instant in UTC, or nothing when the value is not a readable date-time text (or
// an object holding one under "value"). A zone offset in the text is honoured; a
// text without a zone is UTC. The fraction is kept to the millisecond.
std::optional<core::DateTime> dateTimeFromJson(const Json& value);

// Midnight UTC of a "yyyy-MM-dd" text (an offset after the date is allowed and
// ignored); a full date-time text is read as a date-time, so a date written as a
// date-time reads back.
std::optional<core::DateTime> dateFromJson(const Json& value);

// A time of day ("HH:mm[:ss[.fff]]" with an optional "Z" or offset) placed on today's
// UTC date; a full date-time text is read as a date-time.
std::optional<core::DateTime> timeFromJson(const Json& value);

// ISO 8601 in UTC with the final "Z", so that a written value reads back as the same
// instant wherever it was taken.
Json dateTimeToJson(const core::DateTime& value);
// The UTC time of day, "HH:mm:ss.mmm[uuu]Z", which the time reader takes back.
Json timeToJson(const core::DateTime& value);

}  // namespace graphql::scalars
