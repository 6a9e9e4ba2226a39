/*
 * Builds display texts in two families. The date and time functions parse their text, mostly
 * convert it to local time, and leave the layout to formatDate with a fixed pattern. The duration
 * functions do integer arithmetic on whole seconds and pad the parts with padNumber. Nothing is
 * stored between calls.
 */
#include "utils/formatter.h"

#include "utils/date_pattern.h"

#include <cmath>
#include <stdexcept>

namespace utils {
namespace {

using std::chrono::microseconds;

std::optional<core::DateTime> parse(const QString& text) { return core::DateTime::tryParse(text); }

// Converts before formatting, so the day shown can differ from the one written in the text;
// formatAsParsed skips that step.
QString formatLocal(const QString& text, QStringView pattern) {
  const auto value = parse(text);
  return value ? formatDate(value->toLocal(), pattern) : QString();
}

QString formatAsParsed(const QString& text, QStringView pattern) {
  const auto value = parse(text);
  return value ? formatDate(*value, pattern) : QString();
}

}  // namespace

QString Formatter::dateTimeFormat(const QString& text, bool fullMonth) {
  return formatLocal(text, fullMonth ? u"MMMM dd, hh:mm a" : u"MMM dd, hh:mm a");
}

QString Formatter::dateFormatInDayNMonths(const QString& text) {
  if (text.isEmpty()) return {};
  const auto value = parse(text);
  const core::DateTime now = core::DateTime::now();
  // Rebuilt from the calendar fields because now carries a time of day. The comparison is by
  // instant, so a text for 15:00 today shows its month and day, not "Today".
  const core::DateTime midnight = core::DateTime::local(now.year(), now.month(), now.day());
  if (value && value->isAtSameMomentAs(midnight)) return QStringLiteral("Today");
  return value ? formatDate(value->toLocal(), u"MMMM dd") : QString();
}

QString Formatter::getDayYearMonthDayFromDate(const QString& text) { return formatLocal(text, u"y-MM-dd"); }

QString Formatter::getDayYearMonthDayAndTimeFromDate(const QString& text) {
  if (text.isEmpty()) return {};
  const QString utcText = text.endsWith(QLatin1Char('Z')) ? text : text + QLatin1Char('Z');
  return formatLocal(utcText, u"MM/dd/yyyy, h:mm a");
}

QString Formatter::dateFormatWithMonthDayYear(const std::optional<core::DateTime>& value) {
  return value ? formatDate(*value, u"MMM dd, yyyy") : QString();
}

QString Formatter::dateFormatWithYear(const QString& text) { return formatAsParsed(text, u"MMMM dd, yyyy"); }

QString Formatter::dateFormatWithDateMonthYear(const QString& text) { return formatAsParsed(text, u"dd MMMM yyyy"); }

QString Formatter::timeFormat12h(const QString& text) {
  if (text.isEmpty()) return {};
  const auto value = parse(text);
  // The empty text has already returned above, so only unreadable, non-empty text throws.
  if (!value) throw std::invalid_argument("Invalid date format: " + text.toStdString());
  // The pattern yields digits, a colon, a space and the day-period marker, so lower-casing changes
  // only the marker.
  return formatDate(value->toLocal(), kHourMinuteSkeleton).toLower();
}

QString Formatter::timeJMFormat(const core::DateTime& value) {
  return formatDate(value.toLocal(), u"hh:mm a").toLower();
}

QString Formatter::dateFormat(const QString& text) {
  if (text.isEmpty()) return {};
  const auto value = parse(text);
  if (!value) return {};
  return formatDate(value->toLocal(), u"MMM dd");
}

QString Formatter::formatDuration(microseconds d) {
  using namespace std::chrono;
  const qint64 h = duration_cast<hours>(d).count();
  const qint64 m = duration_cast<minutes>(d).count();
  const qint64 s = duration_cast<seconds>(d).count();
  // Each count covers the whole duration, so the larger unit is taken off. For 1 h 5 min 3 s, m is
  // 65 and s is 3903, giving 65 - 60 = 5 and 3903 - 3900 = 3.
  return padNumber(m - 60 * h) + QLatin1Char(':') + padNumber(s - 60 * m);
}

QString Formatter::timeLimitFormat(microseconds d) {
  const qint64 s = std::chrono::duration_cast<std::chrono::seconds>(d).count();
  const qint64 hours = s / 3600;
  // The second remainder keeps r within 0 to 3599 even when s is negative. For 3903 seconds, hours
  // is 1 and r is 303, giving "01:05:03".
  const qint64 r = ((s % 3600) + 3600) % 3600;
  const QString ms = padNumber(r / 60) + QLatin1Char(':') + padNumber(r % 60);
  return hours > 0 ? padNumber(hours) + QLatin1Char(':') + ms : ms;
}

QString Formatter::convertToMinutesSeconds(double seconds, bool compact) {
  // Must precede the cast below, since converting NaN or infinity to an integer is undefined.
  if (!std::isfinite(seconds)) seconds = 0;
  // Seconds round up, and a rounded-up 60 carries into the minutes: 59.2 s is
  // 01m:00s, never 00m:60s.
  const auto total = static_cast<qint64>(std::ceil(seconds));
  const qint64 minutes = total / 60;
  const qint64 rest = total - minutes * 60;
  // Minutes are not carried into hours: 3600 seconds reads "60m:00s".
  return padNumber(minutes) + (compact ? QStringLiteral(":") : QStringLiteral("m:")) + padNumber(rest) +
         QLatin1Char('s');
}

}  // namespace utils
