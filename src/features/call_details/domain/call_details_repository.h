#pragma once
// The data path of the call details page and of the home screen's transcription and
// historical-summary panels: every answer comes from the back end. The data source
// answers none for a note it cannot find; the repository turns that into an empty note.

#include "entities/call.h"
#include "entities/historical_summary.h"
#include "entities/note.h"
#include "features/call_details/domain/call_details_arguments.h"
#include "graphql/schema_types.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>
#include <vector>

namespace call_details {

// The `callSummary` request: {"id", "contactId", "checkStatus"}.
struct SummaryRequest {
  QString id;
  std::optional<QString> contactId;
  std::optional<bool> checkStatus;
  friend bool operator==(const SummaryRequest&, const SummaryRequest&) = default;
};

// The `callSummaryList` filter: {"contactId", "phoneNumber", "userIds"}; an absent user
// id is the agents' filter (the back end narrows by the token).
struct SummaryFilter {
  std::optional<QString> contactId;
  std::optional<QString> phoneNumber;
  std::optional<QString> userIds;
  friend bool operator==(const SummaryFilter&, const SummaryFilter&) = default;
};

// The operations both layers below the use case offer.
class CallDetailsOperations {
 public:
  virtual ~CallDetailsOperations() = default;
  virtual QCoro::Task<std::optional<entities::Call>> getCallDetails(CallDetailsArguments arguments) = 0;
  virtual QCoro::Task<std::optional<entities::Call>> isCallDetailsAccessibleByUser(QString id) = 0;
  virtual QCoro::Task<std::optional<entities::Call>> isQueueCallDetailsAccessibleByUser(QString id) = 0;
  virtual QCoro::Task<std::optional<QString>> getCallRecordingUrl(QString callId) = 0;
  // Fails with the request's failure, or when the back end answers none.
  virtual QCoro::Task<entities::HistoricalSummary> getCallSummary(SummaryRequest request) = 0;
  virtual QCoro::Task<std::vector<entities::HistoricalSummary>> getHistoricalSummary(SummaryFilter filter) = 0;
  virtual QCoro::Task<std::optional<graphql::MutationTranscriptionResult>> getTranscription(QString callId) = 0;
};

class CallDetailsRemoteDatasource : public CallDetailsOperations {
 public:
  virtual QCoro::Task<std::optional<entities::Note>> getCallNotes(QString sessionId) = 0;
};

class CallDetailsRepository : public CallDetailsOperations {
 public:
  // Never none: a call without a note gives an empty note of that session id.
  virtual QCoro::Task<entities::Note> getCallNotes(QString sessionId) = 0;
};

// The state holder's one door to the data: each operation forwarded unchanged.
class CallDetailsUseCase {
 public:
  explicit CallDetailsUseCase(std::shared_ptr<CallDetailsRepository> repository) : repository_(std::move(repository)) {}

  QCoro::Task<std::optional<entities::Call>> getCallDetails(CallDetailsArguments a) { return repository_->getCallDetails(std::move(a)); }
  QCoro::Task<std::optional<entities::Call>> isCallDetailsAccessibleByUser(QString id) {
    return repository_->isCallDetailsAccessibleByUser(std::move(id));
  }
  QCoro::Task<std::optional<entities::Call>> isQueueCallDetailsAccessibleByUser(QString id) {
    return repository_->isQueueCallDetailsAccessibleByUser(std::move(id));
  }
  QCoro::Task<std::optional<QString>> getCallRecordingUrl(QString callId) { return repository_->getCallRecordingUrl(std::move(callId)); }
  QCoro::Task<entities::HistoricalSummary> getCallSummary(SummaryRequest r) { return repository_->getCallSummary(std::move(r)); }
  QCoro::Task<std::vector<entities::HistoricalSummary>> getHistoricalSummary(SummaryFilter f) {
    return repository_->getHistoricalSummary(std::move(f));
  }
  QCoro::Task<std::optional<graphql::MutationTranscriptionResult>> getTranscription(QString callId) {
    return repository_->getTranscription(std::move(callId));
  }
  QCoro::Task<entities::Note> getCallNotes(QString sessionId) { return repository_->getCallNotes(std::move(sessionId)); }

 private:
  std::shared_ptr<CallDetailsRepository> repository_;
};

}  // namespace call_details
