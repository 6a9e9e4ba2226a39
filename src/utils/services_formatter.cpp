/*
 * Fixes the patterns and the flag with which these texts are handed to the shared utils
 * formatters.
 */
#include "utils/services_formatter.h"

#include "utils/date_pattern.h"
#include "utils/formatter.h"

namespace services {

QString Formatter::timeJMFormat(const core::DateTime& value) {
  return utils::formatDate(value, u"hh:mm a").toLower();
}

QString Formatter::dateFormat(const QString& text) {
  const auto value = core::DateTime::tryParse(text);
  // Converted to local time before formatting, since the day can differ between zones.
  return value ? utils::formatDate(value->toLocal(), u"MMM dd") : QString();
}

QString Formatter::convertToMinutesSeconds(double seconds) {
  return utils::Formatter::convertToMinutesSeconds(seconds, false);
}

}  // namespace services
