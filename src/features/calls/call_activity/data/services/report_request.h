#pragma once
// The history report request both history services send: the kind of report, an
// optional date window, the dimension filters in their order and the page.

#include "core/time/date_time.h"
#include "graphql/schema_types.h"

#include <QString>
#include <optional>
#include <vector>

namespace call_activity {

// The kind of own calls a search asks for.
enum class CallFilterType { all, incoming, outgoing, missed };
// The kind of queue calls a search asks for.
enum class QueueCallFilterType { all, abandoned };

// A window bound as the report reads it: the local wall-clock time as
// "yyyy-MM-ddTHH:mm:ss.SSS" with a "Z" behind it (not converted to UTC).
QString windowBound(const core::DateTime& local);

graphql::InputReportDimensionFilter dimension(const QString& name, std::vector<QString> values,
                                              std::optional<QString> logicalOp = std::nullopt);

// The `input` variable: type, the window only when both bounds are given, the
// filters and the page (rows, pgnum).
graphql::InputLogsFilterInput reportInput(graphql::LogsType type, std::vector<graphql::InputReportDimensionFilter> filters,
                                          int rows, int page, const std::optional<core::DateTime>& from,
                                          const std::optional<core::DateTime>& to);

// The filters a search of own calls adds after the user's own filter.
std::vector<graphql::InputReportDimensionFilter> searchFilters(CallFilterType type);

}  // namespace call_activity
