#pragma once
// The one reader of the back end's AWSDateTime, AWSDate and AWSTime scalars, used by
// the GraphQL records and the shared entities alike. A value is a text, or an object
// holding the text under "value" (the shape some records wrap their scalars in).
// Anything that cannot be read gives nothing; nothing here throws.

#include "core/json.h"
#include "core/time/date_time.h"

#include <optional>
#include <string_view>

namespace utils {

// AWSDateTime: "yyyy-MM-ddTHH:mm[:ss[.f{1,9}]]" with "Z", ±hh[:mm[:ss]] or ±hhmm. The
// zone is honoured; the fraction is cut to milliseconds. A zone-less text (which
// the back end never sends) reads as UTC. The result is in UTC.
std::optional<core::DateTime> awsDateTimeFromText(std::string_view text);
std::optional<core::DateTime> awsDateTimeFromJson(const Json& value);
std::optional<core::DateTime> awsDateTimeFromJson(const core::DateTime& value);

// AWSDate: a calendar day "yyyy-MM-dd", with an optional zone that does not change
// the day, reads as local midnight of that day, so the day shown is the day sent in
// every time zone. A full date-time text reads as that instant, in local time (the
// records write their dates as date-times, and read them back).
std::optional<core::DateTime> awsDateFromText(std::string_view text);
std::optional<core::DateTime> awsDateFromJson(const Json& value);
std::optional<core::DateTime> awsDateFromJson(const core::DateTime& value);

// AWSTime: "HH:mm[:ss[.f{1,9}]]" with an optional zone, placed on today's UTC date
// (the time seam's today), the zone honoured, none meaning UTC. A full date-time
// text reads as that instant. The result is in UTC.
std::optional<core::DateTime> awsTimeFromText(std::string_view text);
std::optional<core::DateTime> awsTimeFromJson(const Json& value);

}  // namespace utils
