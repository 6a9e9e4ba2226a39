/*
 * Stands between the use case and the back-end data source, with the shared pointer to that source
 * as its only state. The inline methods return the source's task as it is, so its results and
 * failures reach the caller unchanged. Only getCallNotes has to wait for the answer itself,
 * because its result type differs from the source's.
 */
#pragma once
// Forwards every operation to the data source; a missing note becomes an empty one.

#include "features/call_details/domain/call_details_repository.h"

namespace call_details {

class CallDetailsRepositoryImpl final : public CallDetailsRepository {
 public:
  // The source must not be null: every method calls through it without a check.
  explicit CallDetailsRepositoryImpl(std::shared_ptr<CallDetailsRemoteDatasource> remote) : remote_(std::move(remote)) {}

  QCoro::Task<std::optional<entities::Call>> getCallDetails(CallDetailsArguments a) override { return remote_->getCallDetails(std::move(a)); }
  QCoro::Task<std::optional<entities::Call>> isCallDetailsAccessibleByUser(QString id) override {
    return remote_->isCallDetailsAccessibleByUser(std::move(id));
  }
  QCoro::Task<std::optional<entities::Call>> isQueueCallDetailsAccessibleByUser(QString id) override {
    return remote_->isQueueCallDetailsAccessibleByUser(std::move(id));
  }
  QCoro::Task<std::optional<QString>> getCallRecordingUrl(QString callId) override { return remote_->getCallRecordingUrl(std::move(callId)); }
  QCoro::Task<entities::HistoricalSummary> getCallSummary(SummaryRequest r) override { return remote_->getCallSummary(std::move(r)); }
  QCoro::Task<std::vector<entities::HistoricalSummary>> getHistoricalSummary(SummaryFilter f) override {
    return remote_->getHistoricalSummary(std::move(f));
  }
  QCoro::Task<std::optional<graphql::MutationTranscriptionResult>> getTranscription(QString callId) override {
    return remote_->getTranscription(std::move(callId));
  }
  QCoro::Task<entities::Note> getCallNotes(QString sessionId) override;

 private:
  // Shared ownership keeps the source alive for at least as long as this repository.
  std::shared_ptr<CallDetailsRemoteDatasource> remote_;
};

}  // namespace call_details
