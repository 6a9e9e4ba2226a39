#pragma once
// Readers and writers of the back end's date and time scalars (AWSDateTime,
// AWSDate, AWSTime) as the schema records use them.

#include "core/json.h"
#include "core/time/date_time.h"

#include <optional>

namespace graphql::scalars {

// The readers are those of utils/aws_scalars.h (one rule for records and entities).
std::optional<core::DateTime> dateTimeFromJson(const Json& value);
std::optional<core::DateTime> dateFromJson(const Json& value);
std::optional<core::DateTime> timeFromJson(const Json& value);

// ISO 8601 in UTC with the final "Z", so that a written value reads back as the same
// instant wherever it was taken.
Json dateTimeToJson(const core::DateTime& value);
// The UTC time of day, "HH:mm:ss.mmm[uuu]Z", which the time reader takes back.
Json timeToJson(const core::DateTime& value);

}  // namespace graphql::scalars
