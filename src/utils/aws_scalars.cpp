#include "utils/aws_scalars.h"

#include "utils/date_pattern.h"

#include <QRegularExpression>
#include <stdexcept>

namespace utils {
namespace {

std::optional<core::DateTime> parseUtc(const QString& text) {
  const auto value = core::DateTime::tryParse(text);
  if (!value) return std::nullopt;
  return value->toUtc();
}

// A numeric offset written directly after a time of day, with or without fraction.
const QRegularExpression& offsetAfterTime() {
  static const QRegularExpression re(QStringLiteral(R"([T ]\d\d(?::?\d\d){0,2}(?:[.,]\d+)?[+-]\d\d(?::?\d\d)?$)"));
  return re;
}

const QRegularExpression& offsetOnly() {
  static const QRegularExpression re(QStringLiteral(R"(^[+-]\d\d(?::?\d\d)?$)"));
  return re;
}

std::optional<core::DateTime> dateTimeFromText(const QString& text) {
  const qsizetype point = text.indexOf(QLatin1Char('.'));
  if (point < 0) {
    if (text.endsWith(QLatin1Char('Z')) || offsetAfterTime().match(text).hasMatch()) return parseUtc(text);
    return parseUtc(text + QLatin1Char('Z'));
  }
  // Milliseconds only; whatever follows the digits is dropped unless it is an offset.
  const QStringView rest = QStringView(text).mid(point + 1);
  qsizetype digits = 0;
  while (digits < rest.size() && rest[digits].isDigit() && rest[digits].unicode() < 128) ++digits;
  const QStringView after = rest.mid(digits);
  const QString zone = offsetOnly().match(after).hasMatch() ? after.toString() : QStringLiteral("Z");
  return parseUtc(text.left(point) + QLatin1Char('.') + rest.left(std::min<qsizetype>(digits, 3)).toString() + zone);
}

QString qtext(const Json& v) { return QString::fromStdString(v.get_ref<const std::string&>()); }

}  // namespace

std::optional<core::DateTime> awsDateTimeFromJson(const core::DateTime& value) { return value.toUtc(); }

std::optional<core::DateTime> awsDateTimeFromJson(const Json& value) {
  if (value.is_string()) return dateTimeFromText(qtext(value));
  if (value.is_object()) {
    const auto it = value.find("value");
    if (it != value.end() && it->is_string()) return dateTimeFromText(qtext(*it));
  }
  return std::nullopt;
}

std::optional<core::DateTime> awsDateFromJson(const core::DateTime& value) { return value; }

std::optional<core::DateTime> awsDateFromJson(const Json& value) {
  if (value.is_string()) return core::DateTime::tryParse(qtext(value));
  if (value.is_object()) {
    const auto it = value.find("value");
    if (it == value.end() || !it->is_string()) {
      throw std::invalid_argument("awsDateFromJson: \"value\" is not a text");
    }
    return core::DateTime::tryParse(qtext(*it));
  }
  return std::nullopt;
}

std::optional<core::DateTime> awsTimeFromJson(const Json& value) {
  if (value.is_null()) return std::nullopt;
  const QString time = value.is_string() ? qtext(value) : QString::fromStdString(value.dump());
  const core::DateTime today = core::DateTime::nowUtc();
  const QString text = QString::number(today.year()) + QLatin1Char('-') + padNumber(today.month()) +
                       QLatin1Char('-') + padNumber(today.day()) + QLatin1Char('T') + time + QLatin1Char('Z');
  return parseUtc(text);
}

}  // namespace utils
