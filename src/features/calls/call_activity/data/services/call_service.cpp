/*
 * Builds the call-log requests for pages, searches and single look-ups, and turns the answered
 * rows into call models. All three go through one helper, which puts the signed-in user's filter
 * before the filters of the caller. A result that is returned holds at least one call, so callers
 * need only test whether there is one.
 */
#include "features/calls/call_activity/data/services/call_service.h"

#include "graphql/conversions/call_conversions.h"
#include "graphql/operations.h"
#include "services/service_support.h"

namespace call_activity {

namespace {

using graphql::InputReportDimensionFilter;

// One callLogs request for the signed-in user: none when nobody is signed in or the
// token names no user; a failed request reads as an empty result.
QCoro::Task<std::optional<models::CallListResult>> request(std::vector<InputReportDimensionFilter> extra, int rows,
                                                           int page, std::optional<core::DateTime> from,
                                                           std::optional<core::DateTime> to) {
  if (!services::signedIn()) co_return std::nullopt;
  const std::optional<QString> me = co_await services::currentUserId();
  if (!me || me->isEmpty()) {
    services::console(QStringLiteral("User ID not found"));
    co_return std::nullopt;
  }
  std::vector<InputReportDimensionFilter> filters{dimension(QStringLiteral("kestrelio_user_id"), {*me})};
  for (auto& f : extra) filters.push_back(std::move(f));
  const std::optional<graphql::InputLogsFilterInput> input =
      reportInput(graphql::LogsType::call, std::move(filters), rows, page, from, to);
  const auto options =
      services::withPolicy<graphql::CustomQueryOptions<graphql::CallLogsListResult>>(graphql::FetchPolicy::noCache);
  graphql::CallLogsListResult answer;
  try {
    answer = co_await graphql::Query::callLogs(input, options);
  } catch (const std::exception& e) {
    services::console(QStringLiteral("Error loading calls for user"));
    services::console(services::errorText(e));
    // Emptied so that a failure takes the same way as an answer without rows and ends as no page.
    answer = graphql::CallLogsListResult{};
  }
  models::CallListResult out;
  if (answer.items)
    for (const auto& row : *answer.items)
      if (row) out.items.push_back(conversions::toCallModel(*row));
  out.csvData = answer.csvData;
  out.totalCount = answer.totalCount.value_or(0);
  // The total goes too: if the report counts 250 calls but the asked page holds no rows, the
  // caller gets no page rather than an empty one with 250.
  if (out.items.empty()) co_return std::nullopt;
  co_return out;
}

}  // namespace

QCoro::Task<std::optional<models::CallListResult>> CallService::syncCalls(int page, std::optional<core::DateTime> dateFrom,
                                                                          std::optional<core::DateTime> dateTo) const {
  // Both dates are needed for the smaller page: from and to give 100 rows, while a single date
  // gives 500 and is still passed on.
  const bool window = dateFrom && dateTo;
  auto result = co_await request({}, window ? kWindowRows : kPageRows, page, dateFrom, dateTo);
  co_return result;
}

QCoro::Task<std::optional<models::CallListResult>> CallService::searchCalls(CallFilterType type, int page) const {
  auto result = co_await request(searchFilters(type), kSearchRows, page, std::nullopt, std::nullopt);
  co_return result;
}

QCoro::Task<std::optional<models::CallModel>> CallService::fetchCall(QString callId) const {
  // Sent together with the user's filter, asking for one row of page 1.
  std::vector<InputReportDimensionFilter> extra{dimension(QStringLiteral("call_id"), {callId})};
  auto result = co_await request(std::move(extra), 1, 1, std::nullopt, std::nullopt);
  // Tests the result before front(), which must not be called on an empty list.
  if (!result || result->items.empty()) co_return std::nullopt;
  co_return result->items.front();
}

}  // namespace call_activity
