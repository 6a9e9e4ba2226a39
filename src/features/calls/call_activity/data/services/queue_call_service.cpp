/*
 * Fetches queue-log pages from the back end and turns their rows into queue-call models. The list,
 * search and single-call methods only choose filters, page size and fetch policy; request() finds
 * the user id, sends the query and converts the answer. Filters are handed over as a function
 * because they need an id that is known only after an await. No user, a failed query and an empty
 * page all come back as nullopt. The voicemail look-up does not go through request() but sends a
 * query of its own.
 */
#include "features/calls/call_activity/data/services/queue_call_service.h"

#include "features/calls/call_activity/data/services/call_service.h"
#include "graphql/conversions/call_conversions.h"
#include "graphql/field_maps.h"
#include "graphql/operations.h"
#include "services/service_support.h"

namespace call_activity {

namespace {

using graphql::InputReportDimensionFilter;

// The filters after "me" is known; `me` stands for the user id.
using FilterMaker = std::function<std::vector<InputReportDimensionFilter>(const QString& me)>;

QString boundText(const std::optional<core::DateTime>& t) { return t ? windowBound(*t) : QStringLiteral("null"); }

// Parameters are taken by value so that they live in the coroutine frame across the awaits. The
// caller gets nullopt for an empty page as well as for a failure, so only the console line tells
// the two apart.
QCoro::Task<std::optional<models::QueueCallListResult>> request(FilterMaker filters, int rows, int page,
                                                                std::optional<core::DateTime> from,
                                                                std::optional<core::DateTime> to,
                                                                graphql::FetchPolicy policy, bool writeCount) {
  if (!services::signedIn()) co_return std::nullopt;
  const std::optional<QString> me = co_await services::currentUserId();
  if (!me || me->isEmpty()) {
    services::console(QStringLiteral("User ID not found"));
    co_return std::nullopt;
  }
  const std::optional<graphql::InputLogsFilterInput> input =
      reportInput(graphql::LogsType::queue_call, filters(*me), rows, page, from, to);
  const auto options = services::withPolicy<graphql::CustomQueryOptions<graphql::QueueLogsResult>>(policy);
  graphql::QueueLogsResult answer;
  try {
    answer = co_await graphql::Query::queueLogs(input, options);
  } catch (const std::exception& e) {
    services::console(services::errorText(e));
    co_return std::nullopt;
  }
  models::QueueCallListResult out;
  // Both the list and a single row may be null. Null rows are skipped, so an answer of 100 rows
  // with 3 nulls gives 97 models.
  if (answer.items)
    for (const auto& row : *answer.items)
      if (row) out.items.push_back(conversions::toQueueCallModel(*row));
  out.csvData = answer.csvData;
  out.totalCount = answer.totalCount.value_or(0);
  if (writeCount) {
    // Mirrors reportInput(): a lone bound is not sent, so it is printed as "null" too.
    const bool window = from && to;
    services::console(QStringLiteral("QueueCallService: QueueCalls PageOffset: %1, dateFrom: %2, dateTo: %3, limit: %4, count: %5")
                          .arg(page)
                          .arg(window ? boundText(from) : QStringLiteral("null"), window ? boundText(to) : QStringLiteral("null"))
                          .arg(rows)
                          .arg(out.items.size()));
  }
  // Placed after the console line so that an empty page is still written out, with count 0. Its
  // csvData and totalCount are dropped with it.
  if (out.items.empty()) co_return std::nullopt;
  co_return out;
}

// The user's own queue calls, those of the queues the user answers for, and the
// abandoned ones.
std::vector<InputReportDimensionFilter> userQueues(const QString& me) {
  return {dimension(QStringLiteral("kestrelio_user_id"), {me}, QStringLiteral("OR")),
          dimension(QStringLiteral("active_agents"), {me}),
          dimension(QStringLiteral("is_missed_call"), {QStringLiteral("1")})};
}

}  // namespace

// Only a complete window selects kWindowRows. With one date missing the page size is kPageRows,
// which fits the request, since reportInput() then sends no dates.
QCoro::Task<std::optional<models::QueueCallListResult>> QueueCallService::syncQueueCalls(
    int page, std::optional<core::DateTime> dateFrom, std::optional<core::DateTime> dateTo) const {
  const bool window = dateFrom && dateTo;
  auto result = co_await request(userQueues, window ? CallService::kWindowRows : CallService::kPageRows, page, dateFrom,
                                 dateTo, graphql::FetchPolicy::networkOnly, true);
  co_return result;
}

// The back end does the matching, through the "like" filter, and no date window limits it. The row
// count is not written to the console here.
QCoro::Task<std::optional<models::QueueCallListResult>> QueueCallService::searchQueueCalls(QueueCallFilterType type,
                                                                                           int page, QString text) const {
  // Captures copies, because request() calls this only after it has awaited the user id.
  FilterMaker filters = [type, text](const QString& me) {
    std::vector<InputReportDimensionFilter> f{dimension(QStringLiteral("like"), {text}, QStringLiteral("OUTER_AND")),
                                              dimension(QStringLiteral("kestrelio_user_id"), {me}, QStringLiteral("OR")),
                                              dimension(QStringLiteral("active_agents"), {me})};
    // The abandoned kind sends five filters instead of three: text, user, agents, missed, inbound.
    if (type == QueueCallFilterType::abandoned) {
      f.push_back(dimension(QStringLiteral("is_missed_call"), {QStringLiteral("1")}));
      f.push_back(dimension(QStringLiteral("direction"), {QStringLiteral("inbound")}, QStringLiteral("OUTER_AND")));
    }
    return f;
  };
  auto result = co_await request(std::move(filters), CallService::kSearchRows, page, std::nullopt, std::nullopt,
                                 graphql::FetchPolicy::networkOnly, false);
  co_return result;
}

// Asks for page 1 with a single row, narrowed to the interaction id on top of the user's own queue
// filters.
QCoro::Task<std::optional<models::QueueCallModel>> QueueCallService::fetchQueueCall(QString interactionId) const {
  FilterMaker filters = [interactionId](const QString& me) {
    return std::vector<InputReportDimensionFilter>{
        dimension(QStringLiteral("kestrelio_user_id"), {me}, QStringLiteral("OR")),
        dimension(QStringLiteral("interaction_id"), {interactionId}, QStringLiteral("OUTER_AND")),
        dimension(QStringLiteral("active_agents"), {me}), dimension(QStringLiteral("is_missed_call"), {QStringLiteral("1")})};
  };
  auto result = co_await request(std::move(filters), 1, 1, std::nullopt, std::nullopt, graphql::FetchPolicy::noCache, false);
  // front() needs at least one item, and a failed request arrives here as nullopt.
  if (!result || result->items.empty()) co_return std::nullopt;
  co_return result->items.front();
}

// Gives the text only when the answer names an interaction and its transcription is not empty. A
// missing voicemail, an empty text and a failed query all read as nullopt.
QCoro::Task<std::optional<QString>> QueueCallService::fetchQueueVoicemail(QString interactionId) const {
  try {
    const std::optional<QString> id = interactionId;
    const auto options = services::withPolicy<graphql::CustomQueryOptions<graphql::QueueVoicemailListResult>>(
        graphql::FetchPolicy::cacheAndNetwork);
    const graphql::QueueVoicemailListResult answer =
        co_await graphql::Query::queueVoicemails(id, graphql::fieldmaps::queueVoicemails(), options);
    const QString interaction = answer.interactionId.value_or(QString());
    std::optional<QString> text;
    if (answer.voicemailData) text = answer.voicemailData->transcriptions;
    if (!interaction.isEmpty() && text && !text->isEmpty()) co_return text;
    co_return std::nullopt;
  } catch (const std::exception& e) {
    services::console(services::errorText(e));
    co_return std::nullopt;
  }
}

}  // namespace call_activity
