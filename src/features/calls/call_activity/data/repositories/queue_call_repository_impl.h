/*
 * Offers the queue-call history to the domain layer, with stored reads coming from the local
 * source and everything fetched passing through the remote one. Streams are wrapped so that their
 * pages are stored as they arrive, and searches and look-ups store before they return.
 */
#pragma once
// The queue-call repository over one remote and one local data source of its own.

#include "features/calls/call_activity/data/data_sources/local/queue_call_local_datasource.h"
#include "features/calls/call_activity/data/data_sources/remote/queue_call_remote_datasource.h"
#include "features/calls/call_activity/domain/repositories/queue_call_repository.h"

#include <memory>

namespace call_activity {

// Unlike the own calls, requests here also need a reachable network, which the remote source
// checks.
class QueueCallRepositoryImpl final : public QueueCallRepository {
 public:
  QueueCallRepositoryImpl(std::shared_ptr<QueueRemoteDataSource> remote, std::shared_ptr<QueueLocalDataSource> local);
  static std::shared_ptr<QueueCallRepository> makeStack();

  ListStream<entities::QueueCall> syncQueueCalls(int limit, int offset) override;
  ListStream<entities::QueueCall> syncQueueCallsPagination(core::DateTime from, core::DateTime to, int limit,
                                                           int offset) override;
  QCoro::Task<std::vector<entities::QueueCall>> searchQueueCalls(QueueCallFilterType type, int limit, int offset,
                                                                 QString text) override;
  void saveQueueCalls(const std::vector<entities::QueueCall>& calls) override;
  QCoro::Task<std::optional<entities::QueueCall>> fetchQueueCall(QString interactionId) override;
  ListStream<entities::QueueCall> getQueueCalls() override { return local_->getQueueCalls(); }
  // True during a window page or a search; a page without a window and a single look-up do not set
  // it.
  bool isQueueCallsLoadingMore() const override { return remote_->isLoadingMore(); }
  // A request under way still finishes, but its answer is dropped and so not stored either.
  // Reading and saving stored calls go on working.
  void dispose() override { remote_->markAsClosed(); }

 private:
  ListStream<entities::QueueCall> savedFirst(ListStream<entities::QueueCall> stream);

  // Shared with the tasks started from here, which may need the sources after this object is gone.
  std::shared_ptr<QueueRemoteDataSource> remote_;
  std::shared_ptr<QueueLocalDataSource> local_;
};

}  // namespace call_activity
