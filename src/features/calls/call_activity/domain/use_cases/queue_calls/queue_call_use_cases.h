/*
 * Forwards the bloc's requests to a queue-call repository and fixes the limit, so that callers
 * choose only the page, the window or the search. Loading and searching go through one class,
 * reading the stored list through the other.
 */
#pragma once
// The queue-call use cases, each over a repository of its own.

#include "features/calls/call_activity/domain/repositories/queue_call_repository.h"

#include <memory>

namespace call_activity {

class QueueCallSyncUseCase {
 public:
  explicit QueueCallSyncUseCase(std::shared_ptr<QueueCallRepository> repository) : repository_(std::move(repository)) {}
  ListStream<entities::QueueCall> syncQueueCalls(int offset = 1) { return repository_->syncQueueCalls(kLimit, offset); }
  // Passes page 1 every time; later pages are loaded through syncQueueCalls() with a growing
  // offset and no dates.
  ListStream<entities::QueueCall> syncQueueCallsPagination(core::DateTime from, core::DateTime to) {
    return repository_->syncQueueCallsPagination(from, to, kLimit, 1);
  }
  QCoro::Task<std::vector<entities::QueueCall>> searchQueueCalls(QueueCallFilterType type, int offset, QString text) {
    return repository_->searchQueueCalls(type, kLimit, offset, std::move(text));
  }
  QCoro::Task<std::optional<entities::QueueCall>> fetchQueueCall(QString interactionId) {
    return repository_->fetchQueueCall(std::move(interactionId));
  }
  bool isQueueCallsLoadingMore() const { return repository_->isQueueCallsLoadingMore(); }
  void dispose() { repository_->dispose(); }

  // Passed as `limit` with each list and search request; the offset beside it is a page number
  // starting at 1, not a row index.
  static constexpr int kLimit = 100;

 private:
  std::shared_ptr<QueueCallRepository> repository_;
};

class QueueCallGetUseCase {
 public:
  explicit QueueCallGetUseCase(std::shared_ptr<QueueCallRepository> repository) : repository_(std::move(repository)) {}
  ListStream<entities::QueueCall> execute() { return repository_->getQueueCalls(); }

 private:
  std::shared_ptr<QueueCallRepository> repository_;
};

}  // namespace call_activity
