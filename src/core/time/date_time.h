#pragma once
// A point in time with microsecond precision and a flag telling whether it is
// presented in UTC or in local time. QDateTime holds milliseconds only, and the
// wire formats and log lines carry microseconds.

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <chrono>
#include <compare>
#include <optional>

namespace core {

using Micros = std::chrono::microseconds;

class DateTime {
 public:
  // 1970-01-01T00:00:00Z.
  constexpr DateTime() = default;

  static DateTime fromMicrosecondsSinceEpoch(qint64 us, bool isUtc = false) { return DateTime(us, isUtc); }
  static DateTime fromMillisecondsSinceEpoch(qint64 ms, bool isUtc = false) { return DateTime(ms * 1000, isUtc); }
  // Calendar fields may overflow (month 13, second 60); they are carried over.
  static DateTime utc(int year, int month = 1, int day = 1, int hour = 0, int minute = 0, int second = 0,
                      int millisecond = 0, int microsecond = 0);
  static DateTime local(int year, int month = 1, int day = 1, int hour = 0, int minute = 0, int second = 0,
                        int millisecond = 0, int microsecond = 0);
  static DateTime fromQDateTime(const QDateTime& dt);

  // The current time from the time seam (so tests run on the virtual clock).
  static DateTime now();     // local
  static DateTime nowUtc();

  // Lenient ISO 8601 reader: "yyyy-MM-dd", optionally "T" or a blank and a time with
  // optional seconds and fraction, optionally "Z" or an offset. Without a zone the
  // value is local, with one it is UTC. Absent for anything else.
  static std::optional<DateTime> tryParse(QStringView text);

  qint64 microsecondsSinceEpoch() const { return us_; }
  qint64 millisecondsSinceEpoch() const;  // floor
  bool isUtc() const { return utc_; }
  DateTime toUtc() const { return DateTime(us_, true); }
  DateTime toLocal() const { return DateTime(us_, false); }

  // Calendar fields in this value's own zone (UTC or local).
  int year() const { return fields().year; }
  int month() const { return fields().month; }
  int day() const { return fields().day; }
  int hour() const { return fields().hour; }
  int minute() const { return fields().minute; }
  int second() const { return fields().second; }
  int millisecond() const { return fields().millisecond; }
  int microsecond() const { return fields().microsecond; }
  int weekday() const;  // 1 = Monday ... 7 = Sunday
  int offsetFromUtcSeconds() const;

  DateTime add(Micros d) const { return DateTime(us_ + d.count(), utc_); }
  DateTime subtract(Micros d) const { return DateTime(us_ - d.count(), utc_); }
  Micros difference(const DateTime& other) const { return Micros(us_ - other.us_); }
  bool isBefore(const DateTime& o) const { return us_ < o.us_; }
  bool isAfter(const DateTime& o) const { return us_ > o.us_; }
  bool isAtSameMomentAs(const DateTime& o) const { return us_ == o.us_; }

  // "yyyy-MM-ddTHH:mm:ss.mmm" + three microsecond digits when not zero + "Z" for UTC;
  // years outside 0..9999 as a sign and six digits.
  QString toIso8601String() const;
  QDateTime toQDateTime() const;  // millisecond precision

  // Equal when the same instant and the same UTC flag.
  friend bool operator==(const DateTime&, const DateTime&) = default;
  std::strong_ordering compareInstant(const DateTime& o) const { return us_ <=> o.us_; }

  struct Fields {
    int year, month, day, hour, minute, second, millisecond, microsecond;
  };
  Fields fields() const;

 private:
  constexpr DateTime(qint64 us, bool utc) : us_(us), utc_(utc) {}
  qint64 us_ = 0;
  bool utc_ = true;
};

// Days since 1970-01-01 of a proleptic Gregorian date (month may overflow).
qint64 daysFromCivil(qint64 year, qint64 month, qint64 day);

}  // namespace core
