#include "graphql/scalars.h"

#include <string_view>

namespace graphql::scalars {
namespace {

constexpr qint64 kUsPerSecond = 1000000;
constexpr qint64 kUsPerDay = 86400 * kUsPerSecond;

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

// Parses "HH:mm[:ss[.f+]][Z|±hh[:mm]]" from `at` to the end of `s`. Gives the
// microseconds since midnight of the wall time and the offset in microseconds
// (nothing when no zone was given).
struct TimeOfDay {
  qint64 wallUs = 0;
  std::optional<qint64> offsetUs;
};

std::optional<TimeOfDay> parseTime(std::string_view s, size_t at) {
  if (!digits(s, at, 2) || at + 2 >= s.size() || s[at + 2] != ':' || !digits(s, at + 3, 2)) return std::nullopt;
  const int h = num(s, at, 2);
  const int m = num(s, at + 3, 2);
  int sec = 0;
  qint64 frac = 0;
  size_t i = at + 5;
  if (i < s.size() && s[i] == ':') {
    if (!digits(s, i + 1, 2)) return std::nullopt;
    sec = num(s, i + 1, 2);
    i += 3;
    if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
      ++i;
      const size_t start = i;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
      if (i == start) return std::nullopt;
      for (size_t k = 0; k < 6; ++k) frac = frac * 10 + (start + k < i ? s[start + k] - '0' : 0);
    }
  }
  if (h > 23 || m > 59 || sec > 60) return std::nullopt;
  TimeOfDay t;
  t.wallUs = ((h * 60 + m) * 60 + sec) * kUsPerSecond + frac;
  if (i == s.size()) return t;
  if ((s[i] == 'Z' || s[i] == 'z') && i + 1 == s.size()) {
    t.offsetUs = 0;
    return t;
  }
  if (s[i] == '+' || s[i] == '-') {
    const bool negative = s[i] == '-';
    if (!digits(s, i + 1, 2)) return std::nullopt;
    int oh = num(s, i + 1, 2);
    int om = 0;
    size_t j = i + 3;
    if (j < s.size() && s[j] == ':') ++j;
    if (j < s.size()) {
      if (!digits(s, j, 2) || j + 2 != s.size()) return std::nullopt;
      om = num(s, j, 2);
    }
    const qint64 off = (oh * 60 + om) * 60 * kUsPerSecond;
    t.offsetUs = negative ? -off : off;
    return t;
  }
  return std::nullopt;
}

// "yyyy-MM-dd" at the start of s; days since the epoch.
std::optional<qint64> parseDate(std::string_view s) {
  if (!digits(s, 0, 4) || s.size() < 10 || s[4] != '-' || !digits(s, 5, 2) || s[7] != '-' || !digits(s, 8, 2)) {
    return std::nullopt;
  }
  const int mo = num(s, 5, 2);
  const int d = num(s, 8, 2);
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1]) return std::nullopt;
  return core::daysFromCivil(num(s, 0, 4), mo, d);
}

// A date-time text; one without a zone is taken as UTC, as the back end means it.
// Fractions are kept to the millisecond, the precision the back end stores.
std::optional<core::DateTime> parseDateTimeText(std::string_view s) {
  if (s.size() < 16 || (s[10] != 'T' && s[10] != 't' && s[10] != ' ')) return std::nullopt;
  const auto day = parseDate(s);
  if (!day) return std::nullopt;
  const auto t = parseTime(s, 11);
  if (!t) return std::nullopt;
  const qint64 wallUs = t->wallUs - t->wallUs % 1000;
  return core::DateTime::fromMicrosecondsSinceEpoch(*day * kUsPerDay + wallUs - t->offsetUs.value_or(0), true);
}

// The text of a scalar value: a text, or an object holding one under "value".
const std::string* text(const Json& value) {
  if (value.is_string()) return &value.get_ref<const std::string&>();
  if (value.is_object()) {
    const auto it = value.find("value");
    if (it != value.end() && it->is_string()) return &it->get_ref<const std::string&>();
  }
  return nullptr;
}

}  // namespace

std::optional<core::DateTime> dateTimeFromJson(const Json& value) {
  const std::string* s = text(value);
  if (!s) return std::nullopt;
  return parseDateTimeText(*s);
}

std::optional<core::DateTime> dateFromJson(const Json& value) {
  const std::string* s = text(value);
  if (!s) return std::nullopt;
  const std::string_view v(*s);
  if (v.size() > 10 && (v[10] == 'T' || v[10] == ' ')) return parseDateTimeText(v);
  const auto day = parseDate(v);
  if (!day) return std::nullopt;
  if (v.size() != 10) {
    // A zone after a date ("2026-12-17Z", "2026-12-17+02:00") names the same day.
    const std::string_view zone = v.substr(10);
    const bool ok = zone == "Z" || zone == "z" ||
                    ((zone[0] == '+' || zone[0] == '-') && (zone.size() == 3 || zone.size() == 6) &&
                     digits(zone, 1, 2));
    if (!ok) return std::nullopt;
  }
  return core::DateTime::fromMicrosecondsSinceEpoch(*day * kUsPerDay, true);
}

std::optional<core::DateTime> timeFromJson(const Json& value) {
  const std::string* s = text(value);
  if (!s) return std::nullopt;
  const std::string_view v(*s);
  if (v.size() > 10 && v[4] == '-' && (v[10] == 'T' || v[10] == ' ')) return parseDateTimeText(v);
  const auto t = parseTime(v, 0);
  if (!t) return std::nullopt;
  const qint64 nowUs = core::DateTime::nowUtc().microsecondsSinceEpoch();
  const qint64 today = (nowUs >= 0 ? nowUs / kUsPerDay : (nowUs - kUsPerDay + 1) / kUsPerDay) * kUsPerDay;
  return core::DateTime::fromMicrosecondsSinceEpoch(today + t->wallUs - t->offsetUs.value_or(0), true);
}

Json dateTimeToJson(const core::DateTime& value) { return value.toUtc().toIso8601String().toStdString(); }

Json timeToJson(const core::DateTime& value) {
  const QString full = value.toUtc().toIso8601String();
  const qsizetype t = full.indexOf(u'T');
  return full.mid(t + 1).toStdString();
}

}  // namespace graphql::scalars
