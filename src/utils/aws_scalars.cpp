/*
 * Turns date, date-time and time texts into core::DateTime values and gives nothing for input it
 * cannot read. The Json overloads pull the string out with text() and pass it to the matching
 * FromText function. That one uses isDateTime to choose the form, then parseDate, parseTime and
 * parseZone read fixed positions. For times and date-times the parts are summed as microseconds
 * since the epoch and the zone offset is taken off. No state is kept, but awsTimeFromText depends
 * on the current clock.
 */
#include "utils/aws_scalars.h"

namespace utils {
namespace {

constexpr qint64 kUsPerSecond = 1000000;
constexpr qint64 kUsPerDay = 86400 * kUsPerSecond;
constexpr size_t kMaxFractionDigits = 9;

// The bounds test comes first, so a position past the end is simply refused. num has no such test
// and must only be given a range that passed here.
bool digits(std::string_view s, size_t at, size_t n) {
  if (at + n > s.size()) return false;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

int num(std::string_view s, size_t at, size_t n) {
  int v = 0;
  for (size_t i = at; i < at + n; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

// A zone from `at` to the end: "Z", or ±hh, ±hhmm, ±hh:mm, ±hh:mm:ss. Gives the
// offset east of UTC in microseconds.
std::optional<qint64> parseZone(std::string_view s, size_t at) {
  if (at >= s.size()) return std::nullopt;
  if ((s[at] == 'Z' || s[at] == 'z') && at + 1 == s.size()) return 0;
  if (s[at] != '+' && s[at] != '-') return std::nullopt;
  const bool negative = s[at] == '-';
  if (!digits(s, at + 1, 2)) return std::nullopt;
  const int oh = num(s, at + 1, 2);
  int om = 0;
  int os = 0;
  size_t j = at + 3;
  // Minutes may be absent, but a colon demands them, and seconds are accepted only in the colon
  // form: "+05:" and "+053015" both fail.
  if (j < s.size()) {
    const bool colon = s[j] == ':';
    if (colon) ++j;
    if (!digits(s, j, 2)) return std::nullopt;
    om = num(s, j, 2);
    j += 2;
    if (j < s.size()) {
      if (!colon || s[j] != ':' || !digits(s, j + 1, 2) || j + 3 != s.size()) return std::nullopt;
      os = num(s, j + 1, 2);
    }
  }
  if (oh > 23 || om > 59 || os > 59) return std::nullopt;
  // "+05:30" gives (5 * 60 + 30) * 60 = 19800 seconds. The int part peaks at 86399, so widening to
  // 64 bits at the last factor is early enough.
  const qint64 off = ((oh * 60 + om) * 60 + os) * kUsPerSecond;
  return negative ? -off : off;
}

struct TimeOfDay {
  qint64 wallUs = 0;              // since midnight of the wall clock, milliseconds kept
  std::optional<qint64> offsetUs;  // nothing when no zone was given
};

// "HH:mm[:ss[.f{1,9}]][zone]" from `at` to the end of `s`.
std::optional<TimeOfDay> parseTime(std::string_view s, size_t at) {
  if (!digits(s, at, 2) || at + 2 >= s.size() || s[at + 2] != ':' || !digits(s, at + 3, 2)) return std::nullopt;
  const int h = num(s, at, 2);
  const int m = num(s, at + 3, 2);
  int sec = 0;
  qint64 ms = 0;
  size_t i = at + 5;
  if (i < s.size() && s[i] == ':') {
    if (!digits(s, i + 1, 2)) return std::nullopt;
    sec = num(s, i + 1, 2);
    i += 3;
    if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
      ++i;
      const size_t start = i;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
      if (i == start || i - start > kMaxFractionDigits) return std::nullopt;
      // Takes exactly three digits, counting missing ones as 0 and ignoring later ones without
      // rounding: ".5" gives 500, ".123456" gives 123.
      for (size_t k = 0; k < 3; ++k) ms = ms * 10 + (start + k < i ? s[start + k] - '0' : 0);
    }
  }
  // Second 60 is let through for leap seconds and carries in the sum, so 23:59:60 lands on the
  // next day's midnight.
  if (h > 23 || m > 59 || sec > 60) return std::nullopt;
  TimeOfDay t;
  t.wallUs = ((h * 60 + m) * 60 + sec) * kUsPerSecond + ms * 1000;
  if (i == s.size()) return t;
  t.offsetUs = parseZone(s, i);
  // Whatever follows the time must be a complete zone; trailing text fails the whole parse.
  if (!t.offsetUs) return std::nullopt;
  return t;
}

// "yyyy-MM-dd" at the start of s: the civil date and its day number since the epoch.
struct Day {
  int year, month, day;
  qint64 number;
};

std::optional<Day> parseDate(std::string_view s) {
  // Reads only the first ten characters; callers must check what follows.
  if (s.size() < 10 || !digits(s, 0, 4) || s[4] != '-' || !digits(s, 5, 2) || s[7] != '-' || !digits(s, 8, 2)) {
    return std::nullopt;
  }
  const int y = num(s, 0, 4);
  const int mo = num(s, 5, 2);
  const int d = num(s, 8, 2);
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month range is tested before it indexes kDays. 2024-02-29 passes, while 1900-02-29 fails
  // because 1900 is divisible by 100 but not by 400.
  if (mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1] + (mo == 2 && leap ? 1 : 0)) return std::nullopt;
  return Day{y, mo, d, core::daysFromCivil(y, mo, d)};
}

bool isDateTime(std::string_view s) {
  // The length test guards both index reads. This checks shape only, so the digits are still
  // unverified.
  return s.size() > 10 && s[4] == '-' && (s[10] == 'T' || s[10] == 't' || s[10] == ' ');
}

// The text of a scalar value: a text, or an object holding one under "value".
const std::string* text(const Json& value) {
  // The returned pointer refers into `value`, so it must not outlive it.
  if (value.is_string()) return &value.get_ref<const std::string&>();
  if (value.is_object()) {
    const auto it = value.find("value");
    if (it != value.end() && it->is_string()) return &it->get_ref<const std::string&>();
  }
  return nullptr;
}

}  // namespace

std::optional<core::DateTime> awsDateTimeFromText(std::string_view s) {
  if (!isDateTime(s)) return std::nullopt;
  const auto day = parseDate(s);
  if (!day) return std::nullopt;
  const auto t = parseTime(s, 11);
  if (!t) return std::nullopt;
  // The offset counts east of UTC, so it is subtracted: 10:00+02:00 becomes 08:00 UTC.
  return core::DateTime::fromMicrosecondsSinceEpoch(day->number * kUsPerDay + t->wallUs - t->offsetUs.value_or(0),
                                                    true);
}

std::optional<core::DateTime> awsDateFromText(std::string_view s) {
  // A date is a local value; a full date-time is that instant, held as local too.
  if (isDateTime(s)) {
    const auto instant = awsDateTimeFromText(s);
    return instant ? std::optional(instant->toLocal()) : std::nullopt;
  }
  const auto day = parseDate(s);
  if (!day) return std::nullopt;
  // A zone after a date ("2026-12-17Z", "2026-12-17+02:00") names the same day.
  if (s.size() != 10 && !parseZone(s, 10)) return std::nullopt;
  return core::DateTime::local(day->year, day->month, day->day);
}

std::optional<core::DateTime> awsTimeFromText(std::string_view s) {
  if (isDateTime(s)) return awsDateTimeFromText(s);
  const auto t = parseTime(s, 0);
  if (!t) return std::nullopt;
  const qint64 nowUs = core::DateTime::nowUtc().microsecondsSinceEpoch();
  // Rounds down to the start of the UTC day. Plain division rounds towards zero, so times before
  // 1970 need the shift: -1 gives day -1, not day 0.
  const qint64 today = (nowUs >= 0 ? nowUs / kUsPerDay : (nowUs - kUsPerDay + 1) / kUsPerDay) * kUsPerDay;
  return core::DateTime::fromMicrosecondsSinceEpoch(today + t->wallUs - t->offsetUs.value_or(0), true);
}

std::optional<core::DateTime> awsDateTimeFromJson(const Json& value) {
  const std::string* s = text(value);
  return s ? awsDateTimeFromText(*s) : std::nullopt;
}

std::optional<core::DateTime> awsDateTimeFromJson(const core::DateTime& value) { return value.toUtc(); }

std::optional<core::DateTime> awsDateFromJson(const Json& value) {
  const std::string* s = text(value);
  return s ? awsDateFromText(*s) : std::nullopt;
}

// Passed through in its own zone, unlike the date-time overload, which converts to UTC.
std::optional<core::DateTime> awsDateFromJson(const core::DateTime& value) { return value; }

std::optional<core::DateTime> awsTimeFromJson(const Json& value) {
  const std::string* s = text(value);
  return s ? awsTimeFromText(*s) : std::nullopt;
}

}  // namespace utils
