/*
 * Hands date and time reading to the shared AWS scalar readers and writes values as ISO 8601 text
 * after converting them to UTC.
 */
#include "graphql/scalars.h"

#include "utils/aws_scalars.h"

namespace graphql::scalars {

std::optional<core::DateTime> dateTimeFromJson(const Json& value) { return utils::awsDateTimeFromJson(value); }
std::optional<core::DateTime> dateFromJson(const Json& value) { return utils::awsDateFromJson(value); }
std::optional<core::DateTime> timeFromJson(const Json& value) { return utils::awsTimeFromJson(value); }

Json dateTimeToJson(const core::DateTime& value) { return value.toUtc().toIso8601String().toStdString(); }

Json timeToJson(const core::DateTime& value) {
  const QString full = value.toUtc().toIso8601String();
  // With the T at index 10, mid(11) keeps just the clock part and its Z.
  const qsizetype t = full.indexOf(u'T');
  return full.mid(t + 1).toStdString();
}

}  // namespace graphql::scalars
