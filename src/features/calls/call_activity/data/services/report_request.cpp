/*
 * Builds the parts of a history report request: date bounds as text, single dimension filters, and
 * the complete input with its filters, page and optional window. The services make their filters
 * with dimension() and pass them to reportInput(), which formats the dates itself through
 * windowBound().
 */
#include "features/calls/call_activity/data/services/report_request.h"

#include "extensions/date_time_extension.h"

namespace call_activity {

// Fields are zero-padded to a fixed width: 5 March 2024, 9:07:03 and 42 ms local time gives
// "2024-03-05 09:07:03.042" in `plain`, before the extension reshapes it.
QString windowBound(const core::DateTime& local) {
  const core::DateTime t = local.toLocal();
  const QString plain = QStringLiteral("%1-%2-%3 %4:%5:%6.%7")
                            .arg(t.year(), 4, 10, QLatin1Char('0'))
                            .arg(t.month(), 2, 10, QLatin1Char('0'))
                            .arg(t.day(), 2, 10, QLatin1Char('0'))
                            .arg(t.hour(), 2, 10, QLatin1Char('0'))
                            .arg(t.minute(), 2, 10, QLatin1Char('0'))
                            .arg(t.second(), 2, 10, QLatin1Char('0'))
                            .arg(t.millisecond(), 3, 10, QLatin1Char('0'));
  return extensions::DateTimeExtension::toTAndAppendZFormat(plain);
}

// Without a logicalOp the field stays unset in the filter; no default operator is filled in here.
graphql::InputReportDimensionFilter dimension(const QString& name, std::vector<QString> values,
                                              std::optional<QString> logicalOp) {
  graphql::InputReportDimensionFilter::Args a;
  a.dimension = name;
  a.logical_op = std::move(logicalOp);
  a.values = std::move(values);
  return graphql::InputReportDimensionFilter(a);
}

graphql::InputLogsFilterInput reportInput(graphql::LogsType type, std::vector<graphql::InputReportDimensionFilter> filters,
                                          int rows, int page, const std::optional<core::DateTime>& from,
                                          const std::optional<core::DateTime>& to) {
  graphql::InputReportFilter::Args f;
  f.dimensionFilters = std::move(filters);
  graphql::InputPagination::Args p;
  p.rows = rows;
  p.pgnum = page;
  graphql::InputLogsFilterInput::Args a{type, std::nullopt, std::nullopt, graphql::InputReportFilter(f),
                                        graphql::InputPagination(p)};
  // A window needs both ends. With only `from` given, both fields stay null and the report is
  // asked for without dates.
  if (from && to) {
    a.from = windowBound(*from);
    a.to = windowBound(*to);
  }
  return graphql::InputLogsFilterInput(a);
}

// A missed call has to be inbound as well, hence its two filters. `all` adds none, and the empty
// list is also the answer for a value outside the enum.
std::vector<graphql::InputReportDimensionFilter> searchFilters(CallFilterType type) {
  switch (type) {
    case CallFilterType::incoming: return {dimension(QStringLiteral("direction"), {QStringLiteral("inbound")})};
    case CallFilterType::outgoing: return {dimension(QStringLiteral("direction"), {QStringLiteral("outbound")})};
    case CallFilterType::missed:
      return {dimension(QStringLiteral("is_missed_call"), {QStringLiteral("1")}),
              dimension(QStringLiteral("direction"), {QStringLiteral("inbound")})};
    case CallFilterType::all: break;
  }
  return {};
}

}  // namespace call_activity
