/*
 * Reads report times strictly into UTC and writes times in plain form. The pattern checks the
 * shape, the range checks reject impossible dates, and an offset is then applied to reach UTC.
 */
#include "models/report_time.h"

#include <QRegularExpression>

namespace models {

namespace {

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must already be 1 to 12, since it indexes the table.
int daysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

}  // namespace

std::optional<core::DateTime> parseReportTime(const QString& text) {
  static const QRegularExpression re(QStringLiteral(
      R"(^(\d{4})-(\d\d)-(\d\d)[ T](\d\d):(\d\d):(\d\d)(?:\.(\d{1,9}))?(?:(Z)|([+-])(\d\d)(?::?(\d\d))?)?$)"));
  const QRegularExpressionMatch m = re.match(text);
  if (!m.hasMatch()) return std::nullopt;
  auto num = [&](int i) { return m.capturedView(i).toInt(); };
  const int year = num(1), month = num(2), day = num(3), hour = num(4), minute = num(5), second = num(6);
  // The month is tested before the day, which keeps the table lookup in range.
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
      second > 59) {
    return std::nullopt;
  }
  int micros = 0;
  const QStringView fraction = m.capturedView(7);
  // Always takes six digits, padding with zeros and dropping the rest: "5" gives 500000 and
  // "1234567" gives 123456.
  for (int i = 0; i < 6; ++i) {
    micros = micros * 10 + (i < fraction.size() ? fraction[i].unicode() - u'0' : 0);
  }
  core::DateTime value = core::DateTime::utc(year, month, day, hour, minute, second, 0, micros);
  if (!m.capturedView(9).isEmpty()) {
    const int offHours = num(10), offMinutes = m.capturedView(11).isEmpty() ? 0 : num(11);
    if (offHours > 23 || offMinutes > 59) return std::nullopt;
    const qint64 offset = (qint64(offHours) * 60 + offMinutes) * 60'000'000;
    // A time ahead of UTC is moved back: 10:20:30+02:00 becomes 08:20:30 UTC. With "Z" or no zone,
    // group 9 is empty and the value stands.
    value = m.capturedView(9) == u"+" ? value.subtract(core::Micros(offset)) : value.add(core::Micros(offset));
  }
  return value;
}

std::optional<core::DateTime> parseReportTime(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  return parseReportTime(*text);
}

QString plainText(const core::DateTime& value) {
  QString s = value.toIso8601String();
  const qsizetype t = s.indexOf(u'T');
  if (t >= 0) s[t] = u' ';
  return s;
}

}  // namespace models
