#pragma once
// The call details' requests to the GraphQL back end. Nothing is sent while nobody is
// signed in; the report look-ups need a user in the token, which the back end then
// filters by. Failures are written to the console and read as no answer, except the
// summary's, which reaches the caller.

#include "features/call_details/domain/call_details_repository.h"

namespace call_details {

class CallDetailsRemoteDatasourceImpl final : public CallDetailsRemoteDatasource {
 public:
  QCoro::Task<std::optional<entities::Call>> getCallDetails(CallDetailsArguments arguments) override;
  QCoro::Task<std::optional<entities::Call>> isCallDetailsAccessibleByUser(QString id) override;
  QCoro::Task<std::optional<entities::Call>> isQueueCallDetailsAccessibleByUser(QString id) override;
  QCoro::Task<std::optional<QString>> getCallRecordingUrl(QString callId) override;
  QCoro::Task<entities::HistoricalSummary> getCallSummary(SummaryRequest request) override;
  QCoro::Task<std::vector<entities::HistoricalSummary>> getHistoricalSummary(SummaryFilter filter) override;
  QCoro::Task<std::optional<graphql::MutationTranscriptionResult>> getTranscription(QString callId) override;
  QCoro::Task<std::optional<entities::Note>> getCallNotes(QString sessionId) override;
};

// The back end's call summary as the page keeps it. Paragraphs that are not a JSON
// list of objects are dropped (and written out) rather than failing the summary.
entities::HistoricalSummary summaryFromGraphql(const graphql::CallSummary& summary);
// One element of the summary list: status and direction as their texts, names only,
// no paragraphs.
entities::HistoricalSummary listSummaryFromGraphql(const std::optional<graphql::CallSummary>& summary);

}  // namespace call_details
