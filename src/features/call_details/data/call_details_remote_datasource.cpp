/*
 * Fetches call rows, recordings, summaries, transcriptions and notes over GraphQL. The three row
 * lookups go the same way: check the sign-in, build dimension filters, then have firstCallRow() or
 * firstQueueRow() convert the first item of the report. Failures there, and in the recording,
 * transcription, note and summary-list requests, are printed and give the same result as an empty
 * answer. getCallSummary() differs: its errors reach the caller.
 */
#include "features/call_details/data/call_details_remote_datasource.h"

#include "entities/json_read.h"
#include "features/calls/call_activity/data/services/report_request.h"
#include "graphql/conversions/call_conversions.h"
#include "graphql/conversions/note_conversion.h"
#include "graphql/field_maps.h"
#include "graphql/operations.h"
#include "services/service_support.h"

#include <stdexcept>

namespace call_details {

namespace {

using call_activity::dimension;
using call_activity::reportInput;
using graphql::InputReportDimensionFilter;

// The user check: the back end filters the reports by the token, so the id only has
// to be there.
QCoro::Task<> requireUser() {
  const std::optional<QString> me = co_await services::currentUserId();
  // A missing and an empty ID count alike. The throw lands in the calling method's catch, which
  // gives none without sending the report query.
  if (!me || me->isEmpty()) throw std::runtime_error("User ID not found");
}

QString failureText(const std::exception& e) { return services::errorText(e); }

// One row of the call-log report; a failed request reads as no row.
QCoro::Task<std::optional<entities::Call>> firstCallRow(std::vector<InputReportDimensionFilter> filters) {
  const std::optional<graphql::InputLogsFilterInput> input =
      reportInput(graphql::LogsType::call, std::move(filters), 1, 1, std::nullopt, std::nullopt);
  const auto options =
      services::withPolicy<graphql::CustomQueryOptions<graphql::CallLogsListResult>>(graphql::FetchPolicy::noCache);
  graphql::CallLogsListResult answer;
  try {
    // Only the query is guarded here. An exception from the conversion at the end goes on to the
    // calling method's catch.
    answer = co_await graphql::Query::callLogs(input, options);
  } catch (const std::exception& e) {
    services::console(QStringLiteral("Error loading calls for user"));
    services::console(failureText(e));
    answer = graphql::CallLogsListResult{};
  }
  // There are three ways to have no row: no list, an empty list, or a first entry that is null.
  if (!answer.items || answer.items->empty() || !answer.items->front()) co_return std::nullopt;
  co_return conversions::toCallModel(*answer.items->front()).toEntity();
}

// One row of the queue-log report. Unlike firstCallRow() it has no catch, so a failed request
// reaches the calling method, which prints the error and gives none.
QCoro::Task<std::optional<entities::Call>> firstQueueRow(std::vector<InputReportDimensionFilter> filters) {
  const std::optional<graphql::InputLogsFilterInput> input =
      reportInput(graphql::LogsType::queue_call, std::move(filters), 1, 1, std::nullopt, std::nullopt);
  const auto options =
      services::withPolicy<graphql::CustomQueryOptions<graphql::QueueLogsResult>>(graphql::FetchPolicy::noCache);
  const graphql::QueueLogsResult answer = co_await graphql::Query::queueLogs(input, options);
  if (!answer.items || answer.items->empty() || !answer.items->front()) co_return std::nullopt;
  co_return conversions::queueCallToCall(*answer.items->front());
}

// Changes its own copy of the record, so the caller's JSON stays as it was. A status of "done"
// becomes {"value": "done"}.
Json withStatusObjects(Json j) {
  // The summary record keeps its status and direction as {"value": text}.
  for (const char* key : {"status", "direction"}) {
    auto it = j.find(key);
    if (it == j.end()) continue;
    // Only plain text is wrapped; a null or a value that is already an object is left as it is.
    if (it->is_string()) *it = Json{{"value", *it}};
  }
  return j;
}

}  // namespace

// Converts through JSON in up to two passes. The first reads the whole summary; on a type error
// the paragraphs are removed and the rest is read again. If the error lay in another field, the
// second pass throws and the caller gets it.
entities::HistoricalSummary summaryFromGraphql(const graphql::CallSummary& summary) {
  Json j = withStatusObjects(summary.toJson());
  try {
    return entities::HistoricalSummary::fromJson(j);
  } catch (const entities::JsonTypeError& e) {
    // Unreadable paragraphs must not cost the summary text.
    services::console(QStringLiteral("Call summary paragraphs dropped: ") + QString::fromUtf8(e.what()));
    j.erase("paragraphs");
    return entities::HistoricalSummary::fromJson(j);
  }
}

// Copies field by field, without the JSON pass of summaryFromGraphql(). No summary gives a default
// one, and absent status, direction, contact, agent or creation time keep their defaults.
entities::HistoricalSummary listSummaryFromGraphql(const std::optional<graphql::CallSummary>& s) {
  entities::HistoricalSummary out;
  if (!s) return out;
  if (s->status) out.status = entities::Status{conversions::enumNameText(s->status)};
  if (s->direction) out.direction = entities::Status{conversions::enumNameText(s->direction)};
  if (s->contact) out.contact = historical_summary::Contact{s->contact->firstName, s->contact->lastName};
  if (s->agent) out.agent = historical_summary::Contact{s->agent->firstName, s->agent->lastName};
  out.summary = s->summary;
  out.kestrelioUserId = s->kestrelioUserId;
  out.id = s->id;
  out.localCallerIdNumber = s->localCallerIdNumber;
  out.remoteCallerIdNumber = s->remoteCallerIdNumber;
  out.recordingId = s->recordingId;
  out.duration = s->duration;
  if (s->createdAt) out.createdAt = s->createdAt->toIso8601String();
  return out;
}

// Finds one call by a key that depends on its kind: a queue call by interaction ID, any other call
// by user_call_data_id after the user check. Being signed out, finding no row and a failure all
// give none.
QCoro::Task<std::optional<entities::Call>> CallDetailsRemoteDatasourceImpl::getCallDetails(CallDetailsArguments a) {
  if (!services::signedIn()) co_return std::nullopt;
  try {
    if (a.isQueueCall) {
      QString interaction;
      // The queue-call object is asked first, then the plain call. With neither, the throw goes to
      // the catch below and no query is sent.
      if (const auto* q = a.queueCall()) {
        interaction = q->interactionId;
      } else if (const auto* c = a.call()) {
        interaction = c->interactionId.value_or(QString());
      } else {
        throw std::runtime_error("no queue call to look up");
      }
      std::vector<InputReportDimensionFilter> filters{dimension(QStringLiteral("interaction_id"), {interaction})};
      auto row = co_await firstQueueRow(std::move(filters));
      co_return row;
    }
    co_await requireUser();
    // A missing id goes into the filter as empty text.
    std::vector<InputReportDimensionFilter> filters{
        dimension(QStringLiteral("user_call_data_id"), {a.id.value_or(QString())})};
    auto row = co_await firstCallRow(std::move(filters));
    co_return row;
  } catch (const std::exception& e) {
    services::console(failureText(e));
  }
  co_return std::nullopt;
}

// The answer is the row itself and not a yes or no: a call means the report has a row for the id,
// none means it has not or the lookup failed.
QCoro::Task<std::optional<entities::Call>> CallDetailsRemoteDatasourceImpl::isCallDetailsAccessibleByUser(QString id) {
  if (!services::signedIn()) co_return std::nullopt;
  try {
    co_await requireUser();
    // The id may be of either kind. The second filter is joined with OR, so a match on
    // user_call_data_id or on call_id is enough.
    std::vector<InputReportDimensionFilter> filters{dimension(QStringLiteral("user_call_data_id"), {id}),
                                                    dimension(QStringLiteral("call_id"), {id}, QStringLiteral("OR"))};
    auto row = co_await firstCallRow(std::move(filters));
    co_return row;
  } catch (const std::exception& e) {
    services::console(failureText(e));
  }
  co_return std::nullopt;
}

// The same check against the queue report, where the id may also be an interaction ID; the two OR
// filters make a match on one of the three dimensions enough.
QCoro::Task<std::optional<entities::Call>> CallDetailsRemoteDatasourceImpl::isQueueCallDetailsAccessibleByUser(QString id) {
  if (!services::signedIn()) co_return std::nullopt;
  try {
    co_await requireUser();
    std::vector<InputReportDimensionFilter> filters{dimension(QStringLiteral("user_call_data_id"), {id}),
                                                    dimension(QStringLiteral("call_id"), {id}, QStringLiteral("OR")),
                                                    dimension(QStringLiteral("interaction_id"), {id}, QStringLiteral("OR"))};
    auto row = co_await firstQueueRow(std::move(filters));
    co_return row;
  } catch (const std::exception& e) {
    services::console(failureText(e));
  }
  co_return std::nullopt;
}

// This lookup has no sign-in check of its own. No answer and a failed query both give none.
QCoro::Task<std::optional<QString>> CallDetailsRemoteDatasourceImpl::getCallRecordingUrl(QString callId) {
  try {
    const std::optional<QString> id = callId;
    const auto options = services::withPolicy<graphql::CustomQueryOptions<graphql::CallRecordingUrl>>(
        graphql::FetchPolicy::cacheAndNetwork);
    const std::optional<graphql::CallRecordingUrl> answer = co_await graphql::Query::getCallRecordingUrl(id, options);
    if (!answer) co_return std::nullopt;
    co_return answer->url;
  } catch (const std::exception& e) {
    services::console(QStringLiteral("get call recording error ") + failureText(e));
  }
  co_return std::nullopt;
}

// There is no try here: a failed query, a missing answer or a summary that stays unreadable
// without its paragraphs throws out of the awaited task, so the caller has to handle errors.
QCoro::Task<entities::HistoricalSummary> CallDetailsRemoteDatasourceImpl::getCallSummary(SummaryRequest request) {
  const std::optional<QString> id = request.id;
  const std::optional<QString> contactId = request.contactId;
  const std::optional<bool> checkStatus = request.checkStatus;
  const auto options =
      services::withPolicy<graphql::CustomQueryOptions<graphql::CallSummary>>(graphql::FetchPolicy::networkOnly);
  const std::optional<graphql::CallSummary> answer = co_await graphql::Query::callSummary(id, contactId, checkStatus, options);
  if (!answer) throw std::runtime_error("No call summary in the answer");
  co_return summaryFromGraphql(*answer);
}

// Filters by contact, phone number and users together. An answer without data and a failure both
// give an empty list.
QCoro::Task<std::vector<entities::HistoricalSummary>> CallDetailsRemoteDatasourceImpl::getHistoricalSummary(SummaryFilter f) {
  std::vector<entities::HistoricalSummary> out;
  try {
    graphql::InputCallSummaryFilterInput::Args args;
    args.contactId = f.contactId;
    args.phoneNumber = f.phoneNumber;
    args.userIds = {f.userIds};
    const std::optional<graphql::InputCallSummaryFilterInput> filter = graphql::InputCallSummaryFilterInput(args);
    const auto options = services::withPolicy<graphql::CustomQueryOptions<graphql::CallSummaryListResult>>(
        graphql::FetchPolicy::noCache);
    const std::optional<graphql::CallSummaryListResult> answer = co_await graphql::Query::callSummaryList(filter, options);
    if (!answer || !answer->data) co_return out;
    // Null entries are converted too, so the list keeps its length: three entries with a null in
    // the middle give three summaries, the second one a default.
    for (const auto& s : *answer->data) out.push_back(listSummaryFromGraphql(s));
  } catch (const std::exception& e) {
    services::console(QStringLiteral("Error ") + failureText(e));
    // Entries converted before the error are dropped, so the caller gets the whole list or an
    // empty one, not a part.
    out.clear();
  }
  co_return out;
}

// Sent as a mutation and not as a query. The GraphQL result is passed on unconverted, while the
// other methods here give entities or text.
QCoro::Task<std::optional<graphql::MutationTranscriptionResult>> CallDetailsRemoteDatasourceImpl::getTranscription(QString callId) {
  try {
    const std::optional<QString> id = callId;
    const auto options = services::withPolicy<graphql::CustomMutationOptions<graphql::MutationTranscriptionResult>>(
        graphql::FetchPolicy::networkOnly);
    auto answer = co_await graphql::Mutation::transcribe(id, graphql::fieldmaps::transcription(), options);
    co_return answer;
  } catch (const std::exception& e) {
    services::console(QStringLiteral("handle error ") + failureText(e));
  }
  co_return std::nullopt;
}

// The key is the session ID, not a call ID. No note and a failed query both give none.
QCoro::Task<std::optional<entities::Note>> CallDetailsRemoteDatasourceImpl::getCallNotes(QString sessionId) {
  try {
    const std::optional<QString> id = sessionId;
    const auto options = services::withPolicy<graphql::CustomQueryOptions<graphql::Note>>(graphql::FetchPolicy::networkOnly);
    const std::optional<graphql::Note> answer = co_await graphql::Query::findNoteBySessionId(id, options);
    if (!answer) co_return std::nullopt;
    co_return conversions::noteFromGraphql(*answer);
  } catch (const std::exception& e) {
    services::console(QStringLiteral("Error ") + failureText(e));
  }
  co_return std::nullopt;
}

}  // namespace call_details
