#pragma once
// The own-call use cases, each over a repository of its own (a whole data stack:
// two use cases never share a remote data source or its flags).

#include "features/calls/call_activity/domain/repositories/call_repository.h"

#include <memory>

namespace call_activity {

class CallSyncUseCase {
 public:
  explicit CallSyncUseCase(std::shared_ptr<CallRepository> repository) : repository_(std::move(repository)) {}
  // A page without a window (500 rows).
  ListStream<entities::Call> syncCalls(int offset = 1) { return repository_->syncCalls(kLimit, offset); }
  // The window's first page (100 rows).
  ListStream<entities::Call> initialCallsPagination(core::DateTime from, core::DateTime to) {
    return repository_->syncCallsPagination(from, to, kLimit, 1);
  }
  QCoro::Task<std::vector<entities::Call>> searchCalls(CallFilterType type, int offset) {
    return repository_->searchCalls(type, kLimit, offset);
  }
  bool isCallLoadingMore() const { return repository_->isCallsLoadingMore(); }
  void dispose() { repository_->dispose(); }

  static constexpr int kLimit = 100;

 private:
  std::shared_ptr<CallRepository> repository_;
};

class CallFetchUseCase {
 public:
  explicit CallFetchUseCase(std::shared_ptr<CallRepository> repository) : repository_(std::move(repository)) {}
  // Also stores a found call.
  QCoro::Task<std::optional<entities::Call>> fetchCall(QString callId) { return repository_->fetchCall(std::move(callId)); }

 private:
  std::shared_ptr<CallRepository> repository_;
};

class CallGetUseCase {
 public:
  explicit CallGetUseCase(std::shared_ptr<CallRepository> repository) : repository_(std::move(repository)) {}
  ListStream<entities::Call> execute() { return repository_->getCalls(); }

 private:
  std::shared_ptr<CallRepository> repository_;
};

class CallFetchTypeUseCase {
 public:
  explicit CallFetchTypeUseCase(std::shared_ptr<CallRepository> repository) : repository_(std::move(repository)) {}
  // The contact's type as the back end names it, or the empty text.
  QCoro::Task<QString> fetchContactType(QString contactId) { return repository_->fetchContactType(std::move(contactId)); }

 private:
  std::shared_ptr<CallRepository> repository_;
};

}  // namespace call_activity
