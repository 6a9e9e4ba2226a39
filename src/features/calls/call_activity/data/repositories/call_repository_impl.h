/*
 * Passes reads and state questions straight to one of its two sources, while fetched calls go
 * through the storing paths in the implementation. The sources are shared pointers because running
 * tasks and stream listeners keep their own copies.
 */
#pragma once
// The own-call repository over one remote and one local data source of its own.

#include "features/calls/call_activity/data/data_sources/local/local_datasource.h"
#include "features/calls/call_activity/data/data_sources/remote/remote_datasource.h"
#include "features/calls/call_activity/domain/repositories/call_repository.h"

#include <memory>

namespace call_activity {

// Disposing closes the remote side only, so stored calls can still be read and saved afterwards.
class CallRepositoryImpl final : public CallRepository {
 public:
  CallRepositoryImpl(std::shared_ptr<RemoteDataSource> remote, std::shared_ptr<LocalDataSource> local);
  // A whole new stack over the process's storage.
  static std::shared_ptr<CallRepository> makeStack();

  ListStream<entities::Call> syncCalls(int limit, int offset) override;
  ListStream<entities::Call> syncCallsPagination(core::DateTime from, core::DateTime to, int limit, int offset) override;
  QCoro::Task<std::vector<entities::Call>> searchCalls(CallFilterType type, int limit, int offset) override;
  void saveCalls(const std::vector<entities::Call>& calls) override;
  QCoro::Task<std::optional<entities::Call>> fetchCall(QString callId) override;
  ListStream<entities::Call> getCalls() override { return local_->getCalls(); }
  QCoro::Task<QString> fetchContactType(QString contactId) override;
  bool isCallsLoadingMore() const override { return remote_->isLoadingMore(); }
  // Closing is final: the remote source offers no way to open again, so later fetches come back
  // empty and a new stack is needed.
  void dispose() override { remote_->markAsClosed(); }

 private:
  // Must wrap a remote stream before it reaches the caller, or the caller would see a page before
  // its save is given.
  ListStream<entities::Call> savedFirst(ListStream<entities::Call> stream);

  std::shared_ptr<RemoteDataSource> remote_;
  std::shared_ptr<LocalDataSource> local_;
};

}  // namespace call_activity
