/*
 * Rewrites date-time texts by their characters alone; only hasMicrosecondInformation parses one.
 */
#include "extensions/date_time_extension.h"

#include "core/time/date_time.h"

#include <QRegularExpression>

namespace extensions {

QString DateTimeExtension::replaceLastThreeZerosToZ(const QString& text) {
  if (!text.endsWith(QStringLiteral("000"))) return text;
  return text.left(text.size() - 3) + u'Z';
}

QString DateTimeExtension::addLastThreeZerosToZ(const QString& text) {
  return isValidFormat(text) ? text : text + QStringLiteral(".000Z");
}

QString DateTimeExtension::toTAndAppendZFormat(const QString& text) {
  QString out = text;
  out.replace(u' ', u'T');
  return out + u'Z';
}

bool isValidFormat(const QString& text) {
  // At least one fraction digit is required, so "2024-05-01 10:00:00Z" does not match.
  static const QRegularExpression re(QStringLiteral(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d+Z$)"));
  return re.match(text).hasMatch();
}

bool hasMicrosecondInformation(const QString& text) {
  const auto parsed = core::DateTime::tryParse(text);
  // Unreadable text gives false; a fraction of .123456 leaves 456 here, .123000 leaves 0.
  return parsed && parsed->microsecond() != 0;
}

}  // namespace extensions
