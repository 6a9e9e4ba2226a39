/*
 * Converts between instants, held as microseconds since 1970 in UTC with a UTC-or-local flag, and
 * calendar fields, ISO text and QDateTime. Fields become an instant through wallMicros, and local
 * ones then through localWallToUtc; reading fields goes the other way, adding the offset and
 * splitting whole days from the time of day. Instants before 1970 are negative, so the divisions
 * that split them round down instead of toward zero.
 */
#include "core/time/date_time.h"

#include "core/time/clock.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>
#include <QTimeZone>

#include <limits>

namespace core {
namespace {

constexpr qint64 kUsPerSecond = 1'000'000;
constexpr qint64 kUsPerDay = 86'400 * kUsPerSecond;

// C++ division truncates, so one is taken off when the signs differ and a remainder is left:
// floorDiv(-1, 1000) is -1 and floorMod(-1, 1000) is 999.
qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
qint64 floorMod(qint64 a, qint64 b) { return a - floorDiv(a, b) * b; }

struct Civil {
  qint64 y;
  int m, d;
};

// Days since 1970-01-01 to a date, the inverse of daysFromCivil. Years are counted from 1 March,
// which puts the leap day last, in eras of 400 years or 146097 days. Day 0 gives era 4, doe
// 135080, yoe 369, doy 306 and mp 10, hence 1 January 1970.
Civil civilFromDays(qint64 z) {
  z += 719468;
  const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
  const qint64 doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. The last term matters only on an era's final
  // day: 146096 gives year 399, where it would otherwise give 400.
  const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const qint64 y = yoe + era * 400;
  const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const qint64 mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the March-based year before, hence the added one.
  return {y + (m <= 2), m, d};
}

// No field is range-checked; each is simply added, so hour 25 lands at 01:00 of the next day.
qint64 wallMicros(qint64 year, qint64 month, qint64 day, qint64 hour, qint64 minute, qint64 second, qint64 ms,
                  qint64 us) {
  return daysFromCivil(year, month, day) * kUsPerDay + hour * 3600 * kUsPerSecond + minute * 60 * kUsPerSecond +
         second * kUsPerSecond + ms * 1000 + us;
}

// Local offset (seconds) in force at a UTC instant. The platform's lookup can touch
// the disk (the zone file) and runs for every local-time field read, log lines
// included, so the answer is kept per quarter hour: zone changes fall on quarter
// hours.
int localOffsetAt(qint64 utcUs) {
  constexpr qint64 kQuarterHourUs = 15LL * 60 * kUsPerSecond;
  struct Cache {
    // No real bucket reaches this value, so the first call on each thread does the lookup.
    qint64 bucket = std::numeric_limits<qint64>::min();
    int offset = 0;
  };
  thread_local Cache cache;
  const qint64 bucket = floorDiv(utcUs, kQuarterHourUs);
  if (bucket != cache.bucket) {
    cache.bucket = bucket;
    cache.offset = QDateTime::fromMSecsSinceEpoch(floorDiv(utcUs, 1000), Qt::LocalTime).offsetFromUtc();
  }
  return cache.offset;
}

// UTC instant of a local wall-clock time.
qint64 localWallToUtc(qint64 wallUs) {
  const qint64 days = floorDiv(wallUs, kUsPerDay);
  const qint64 inDay = floorMod(wallUs, kUsPerDay);
  const Civil c = civilFromDays(days);
  const qint64 msInDay = inDay / 1000;
  // QDate counts years without a year 0 (1 BC is -1); ours are astronomical (1 BC is 0).
  const QDate date(static_cast<int>(c.y <= 0 ? c.y - 1 : c.y), c.m, c.d);
  const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(msInDay));
  const QDateTime dt(date, time, Qt::LocalTime);
  // QDateTime keeps milliseconds only, so the microseconds below them are added back.
  if (dt.isValid()) return dt.toMSecsSinceEpoch() * 1000 + inDay % 1000;
  // Outside the range the platform knows: use the offset at the nearest instant.
  return wallUs - static_cast<qint64>(localOffsetAt(wallUs)) * kUsPerSecond;
}

}  // namespace

qint64 daysFromCivil(qint64 year, qint64 month, qint64 day) {
  // Carry month overflow into the year first.
  year += floorDiv(month - 1, 12);
  // Month 14 of 2023 becomes February 2024, and month 0 December of the year before.
  month = floorMod(month - 1, 12) + 1;
  const qint64 y = year - (month <= 2);
  const qint64 era = (y >= 0 ? y : y - 399) / 400;
  const qint64 yoe = y - era * 400;
  const qint64 mp = (month + 9) % 12;
  // Days before month mp counted from March: 0, 31, 61, 92 and so on.
  const qint64 doy = (153 * mp + 2) / 5;
  const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The day is added last and unchecked, so 32 January is 1 February.
  return era * 146097 + doe - 719468 + (day - 1);
}

DateTime DateTime::utc(int year, int month, int day, int hour, int minute, int second, int millisecond,
                       int microsecond) {
  return DateTime(wallMicros(year, month, day, hour, minute, second, millisecond, microsecond), true);
}

DateTime DateTime::local(int year, int month, int day, int hour, int minute, int second, int millisecond,
                         int microsecond) {
  return DateTime(localWallToUtc(wallMicros(year, month, day, hour, minute, second, millisecond, microsecond)),
                  false);
}

DateTime DateTime::fromQDateTime(const QDateTime& dt) {
  // Only a Qt::UTC value stays UTC; one with another offset or zone becomes local time at the same
  // instant.
  return DateTime(dt.toMSecsSinceEpoch() * 1000, dt.timeSpec() == Qt::UTC);
}

DateTime DateTime::now() { return DateTime(time::clock().nowMicros(), false); }
DateTime DateTime::nowUtc() { return DateTime(time::clock().nowMicros(), true); }

qint64 DateTime::millisecondsSinceEpoch() const { return floorDiv(us_, 1000); }

int DateTime::offsetFromUtcSeconds() const { return utc_ ? 0 : localOffsetAt(us_); }

DateTime::Fields DateTime::fields() const {
  const qint64 wall = us_ + static_cast<qint64>(offsetFromUtcSeconds()) * kUsPerSecond;
  const qint64 days = floorDiv(wall, kUsPerDay);
  qint64 rest = floorMod(wall, kUsPerDay);
  const Civil c = civilFromDays(days);
  Fields f{};
  f.year = static_cast<int>(c.y);
  f.month = c.m;
  f.day = c.d;
  f.hour = static_cast<int>(rest / (3600 * kUsPerSecond));
  rest %= 3600 * kUsPerSecond;
  f.minute = static_cast<int>(rest / (60 * kUsPerSecond));
  rest %= 60 * kUsPerSecond;
  f.second = static_cast<int>(rest / kUsPerSecond);
  rest %= kUsPerSecond;
  f.millisecond = static_cast<int>(rest / 1000);
  f.microsecond = static_cast<int>(rest % 1000);
  return f;
}

// Monday is 1 and Sunday 7. floorMod keeps days before 1970 in that range: day -4 gives 6 + 1, a
// Sunday.
int DateTime::weekday() const {
  const qint64 wall = us_ + static_cast<qint64>(offsetFromUtcSeconds()) * kUsPerSecond;
  const qint64 days = floorDiv(wall, kUsPerDay);
  // 1970-01-01 was a Thursday (4).
  return static_cast<int>(floorMod(days + 3, 7)) + 1;
}

QString DateTime::toIso8601String() const {
  // Written digit by digit: this runs for every date of every record a page of the
  // back end's answer turns into JSON, and QString::arg is slow for that.
  const Fields f = fields();
  // The longest text, a signed six-digit year with microseconds and Z, takes 30 characters.
  char buf[40];
  int n = 0;
  // Digits come out lowest first, so they wait in tmp and are copied in reverse after the zero
  // padding: 7 at width 3 is "007". The value must not be negative.
  const auto digits = [&](qint64 v, int width) {
    char tmp[20];
    int k = 0;
    do {
      tmp[k++] = char('0' + v % 10);
      v /= 10;
    } while (v > 0);
    for (int i = k; i < width; ++i) buf[n++] = '0';
    while (k > 0) buf[n++] = tmp[--k];
  };
  if (f.year >= 0 && f.year <= 9999) {
    digits(f.year, 4);
  } else {
    // Years outside four digits get a sign and six digits, a form tryParse reads back: -44 is
    // "-000044".
    buf[n++] = f.year < 0 ? '-' : '+';
    digits(qAbs(qint64(f.year)), 6);
  }
  buf[n++] = '-';
  digits(f.month, 2);
  buf[n++] = '-';
  digits(f.day, 2);
  buf[n++] = 'T';
  digits(f.hour, 2);
  buf[n++] = ':';
  digits(f.minute, 2);
  buf[n++] = ':';
  digits(f.second, 2);
  buf[n++] = '.';
  digits(f.millisecond, 3);
  if (f.microsecond != 0) digits(f.microsecond, 3);
  // A local time carries no mark, and tryParse takes unmarked text as local.
  if (utc_) buf[n++] = 'Z';
  return QString::fromLatin1(buf, n);
}

QDateTime DateTime::toQDateTime() const {
  return QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch(), utc_ ? Qt::UTC : Qt::LocalTime);
}

std::optional<DateTime> DateTime::tryParse(QStringView text) {
  static const QRegularExpression re(QStringLiteral(
      R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
  const QRegularExpressionMatch m = re.match(text.toString());
  if (!m.hasMatch()) return std::nullopt;
  // Optional groups that did not match count as 0, so a bare date means midnight.
  auto num = [&](int i) -> qint64 { return m.capturedView(i).isEmpty() ? 0 : m.capturedView(i).toLongLong(); };
  const QStringView yearText = m.capturedView(1);
  const qint64 year = yearText.toLongLong();
  // Six-digit years reach past what microseconds since the epoch can hold; the
  // representable range is ±8.64e15 ms (years -271821 to 275760), as elsewhere.
  if (year < -271821 || year > 275760) return std::nullopt;
  qint64 fractionUs = 0;
  const QStringView fraction = m.capturedView(7);
  // Reads exactly six places: missing ones count as zero and further ones are dropped, so ".5"
  // gives 500000.
  for (int i = 0; i < 6; ++i) {
    fractionUs *= 10;
    if (i < fraction.size()) fractionUs += fraction[i].unicode() - u'0';
  }
  const qint64 wall = wallMicros(year, num(2), num(3), num(4), num(5), num(6), 0, fractionUs);
  constexpr qint64 kMaxUs = 8'640'000'000'000'000'000LL;
  // The day of slack admits a wall time just past the limit whose offset brings the instant back
  // in range; the exact test follows on the UTC value.
  if (wall < -kMaxUs - kUsPerDay || wall > kMaxUs + kUsPerDay) return std::nullopt;
  if (m.capturedView(8).isEmpty()) {
    const qint64 utc = localWallToUtc(wall);
    if (utc < -kMaxUs || utc > kMaxUs) return std::nullopt;
    return DateTime(utc, false);
  }
  qint64 offsetMinutes = 0;
  if (!m.capturedView(9).isEmpty()) {
    // "+05:30" gives 330 minutes, subtracted below, so 12:00 there is 06:30 UTC. Z has no sign
    // group and keeps offset 0.
    offsetMinutes = num(10) * 60 + num(11);
    if (m.capturedView(9) == u"-") offsetMinutes = -offsetMinutes;
  }
  const qint64 utc = wall - offsetMinutes * 60 * kUsPerSecond;
  if (utc < -kMaxUs || utc > kMaxUs) return std::nullopt;
  return DateTime(utc, true);
}

}  // namespace core
