/*
 * Joins the remote and local sources so that calls fetched from the back end are also written to
 * the stored history. Streams get a storing listener before they are returned, while searches and
 * look-ups wait for the save and then return what the remote gave, not what the storage holds.
 * Explicit saves are started without waiting. The own-call and queue-call repositories follow the
 * same paths with their own record types. The work holds the shared sources rather than the
 * repository, so it can finish after the repository is dropped.
 */
#include "features/calls/call_activity/data/repositories/call_repository_impl.h"
#include "features/calls/call_activity/data/repositories/queue_call_repository_impl.h"

#include "app_storage/realm_storage/calls/models/r_call.h"
#include "app_storage/realm_storage/calls/models/r_queue_call.h"
#include "core/coro/lifetime.h"

namespace call_activity {

namespace {

// Awaited with the sources held, so a repository dropped meanwhile leaves them alive.
QCoro::Task<std::vector<entities::Call>> searchAndSave(std::shared_ptr<RemoteDataSource> remote,
                                                      std::shared_ptr<LocalDataSource> local, CallFilterType type,
                                                      int limit, int offset) {
  // A closed or failed remote gives an empty list, which skips the save and is returned as it is.
  std::vector<entities::Call> list = co_await remote->searchCalls(type, limit, offset);
  if (!list.empty()) {
    std::vector<app_storage::RCall> records;
    for (const auto& c : list) records.push_back(app_storage::RCall::fromEntity(c));
    // Awaited before returning, so a caller that reads the stored list after the search finds
    // these calls included. A failed write does not take the found calls from the caller.
    co_await local->saveCalls(std::move(records));
  }
  co_return list;
}

// The single call is stored as a list of one, through the same saveCalls as whole pages. When no
// call is found, nothing is written.
QCoro::Task<std::optional<entities::Call>> fetchAndSave(std::shared_ptr<RemoteDataSource> remote,
                                                        std::shared_ptr<LocalDataSource> local, QString callId) {
  std::optional<entities::Call> call = co_await remote->fetchCall(callId);
  if (call) {
    std::vector<app_storage::RCall> records{app_storage::RCall::fromEntity(*call)};
    co_await local->saveCalls(std::move(records));
  }
  co_return call;
}

// Same order as searchAndSave: search, store, then return. The remote's gate may refuse the
// search, which arrives here as an empty list and writes nothing.
QCoro::Task<std::vector<entities::QueueCall>> searchQueueAndSave(std::shared_ptr<QueueRemoteDataSource> remote,
                                                                 std::shared_ptr<QueueLocalDataSource> local,
                                                                 QueueCallFilterType type, int limit, int offset,
                                                                 QString text) {
  std::vector<entities::QueueCall> list = co_await remote->searchQueueCalls(type, limit, offset, text);
  if (!list.empty()) {
    std::vector<app_storage::RQueueCall> records;
    for (const auto& c : list) records.push_back(app_storage::RQueueCall::fromEntity(c));
    co_await local->saveQueueCalls(std::move(records));
  }
  co_return list;
}

// The look-up is by interaction id; a found call is stored before it is returned, and no result
// leaves the stored history as it was.
QCoro::Task<std::optional<entities::QueueCall>> fetchQueueAndSave(std::shared_ptr<QueueRemoteDataSource> remote,
                                                                  std::shared_ptr<QueueLocalDataSource> local,
                                                                  QString interactionId) {
  std::optional<entities::QueueCall> call = co_await remote->fetchQueueCall(interactionId);
  if (call) {
    std::vector<app_storage::RQueueCall> records{app_storage::RQueueCall::fromEntity(*call)};
    co_await local->saveQueueCalls(std::move(records));
  }
  co_return call;
}

}  // namespace

// Both pointers are used without a null check by the other methods, so both sources must be given.
CallRepositoryImpl::CallRepositoryImpl(std::shared_ptr<RemoteDataSource> remote, std::shared_ptr<LocalDataSource> local)
    : remote_(std::move(remote)), local_(std::move(local)) {}

// Each stack gets a remote source with flags of its own, so disposing one repository does not
// close another.
std::shared_ptr<CallRepository> CallRepositoryImpl::makeStack() {
  return std::make_shared<CallRepositoryImpl>(std::make_shared<RemoteDataSourceImpl>(),
                                              std::make_shared<LocalDataSourceImpl>());
}

// Applied to the streams from the remote only; getCalls reads the storage directly, so stored
// chunks are not written back.
ListStream<entities::Call> CallRepositoryImpl::savedFirst(ListStream<entities::Call> stream) {
  auto local = local_;
  // Subscribed before the caller, so a page is given to be stored before the caller
  // sees it: its commit is made on a worker, and reads of the stored list wait for it.
  stream.listen([local](const std::vector<entities::Call>& list) {
    // The remote ends its streams with an empty list: a page of 100 followed by an empty one
    // starts one save, not two.
    if (list.empty()) return;
    std::vector<app_storage::RCall> records;
    records.reserve(list.size());
    for (const auto& c : list) records.push_back(app_storage::RCall::fromEntity(c));
    // A listener cannot await, so the save runs on its own. The records are built here first and
    // moved in, so nothing refers to the list after the listener returns.
    core::spawn(local->saveCalls(std::move(records)), "call page store");
  });
  return stream;
}

// limit is handed on, but RemoteDataSourceImpl ignores it.
ListStream<entities::Call> CallRepositoryImpl::syncCalls(int limit, int offset) {
  return savedFirst(remote_->syncCalls(limit, offset));
}

ListStream<entities::Call> CallRepositoryImpl::syncCallsPagination(core::DateTime from, core::DateTime to, int limit,
                                                                   int offset) {
  return savedFirst(remote_->syncCallsPagination(from, to, limit, offset));
}

// Not a coroutine itself: the shared pointers are copied into the frame of searchAndSave. A member
// coroutine would hold only this and lose the sources if the repository went during the await.
QCoro::Task<std::vector<entities::Call>> CallRepositoryImpl::searchCalls(CallFilterType type, int limit, int offset) {
  return searchAndSave(remote_, local_, type, limit, offset);
}

// Returns before the write is done. The records are built before that, so the caller may change or
// free its list at once.
void CallRepositoryImpl::saveCalls(const std::vector<entities::Call>& calls) {
  std::vector<app_storage::RCall> records;
  for (const auto& c : calls) records.push_back(app_storage::RCall::fromEntity(c));
  core::spawn(local_->saveCalls(std::move(records)), "call store");
}

// callId is moved into the task's frame and does not depend on the caller's string.
QCoro::Task<std::optional<entities::Call>> CallRepositoryImpl::fetchCall(QString callId) {
  return fetchAndSave(remote_, local_, std::move(callId));
}

// The one remote answer here that is not stored; the task comes straight from the remote source,
// which copies its flags before awaiting.
QCoro::Task<QString> CallRepositoryImpl::fetchContactType(QString contactId) {
  return remote_->fetchContactType(std::move(contactId));
}

QueueCallRepositoryImpl::QueueCallRepositoryImpl(std::shared_ptr<QueueRemoteDataSource> remote,
                                                 std::shared_ptr<QueueLocalDataSource> local)
    : remote_(std::move(remote)), local_(std::move(local)) {}

// As for the own calls, the closed and loading flags belong to this stack alone, while the
// connection check is shared by the whole process.
std::shared_ptr<QueueCallRepository> QueueCallRepositoryImpl::makeStack() {
  return std::make_shared<QueueCallRepositoryImpl>(std::make_shared<QueueRemoteDataSourceImpl>(),
                                                   std::make_shared<QueueLocalDataSourceImpl>());
}

// The storing listener goes on before the caller can add one, and it captures the local source
// instead of this, so a page that arrives after the repository is dropped can still be stored.
ListStream<entities::QueueCall> QueueCallRepositoryImpl::savedFirst(ListStream<entities::QueueCall> stream) {
  auto local = local_;
  stream.listen([local](const std::vector<entities::QueueCall>& list) {
    // Skips the empty list that closes a window stream and the one that stands for a refused or
    // failed request.
    if (list.empty()) return;
    std::vector<app_storage::RQueueCall> records;
    records.reserve(list.size());
    for (const auto& c : list) records.push_back(app_storage::RQueueCall::fromEntity(c));
    core::spawn(local->saveQueueCalls(std::move(records)), "queue call page store");
  });
  return stream;
}

ListStream<entities::QueueCall> QueueCallRepositoryImpl::syncQueueCalls(int limit, int offset) {
  return savedFirst(remote_->syncQueueCalls(limit, offset));
}

// The window's stream may deliver two lists; only one with calls in it leads to a save.
ListStream<entities::QueueCall> QueueCallRepositoryImpl::syncQueueCallsPagination(core::DateTime from, core::DateTime to,
                                                                                 int limit, int offset) {
  return savedFirst(remote_->syncQueueCallsPagination(from, to, limit, offset));
}

// The search text goes to the remote source with the request; the result is stored before the task
// ends.
QCoro::Task<std::vector<entities::QueueCall>> QueueCallRepositoryImpl::searchQueueCalls(QueueCallFilterType type,
                                                                                        int limit, int offset,
                                                                                        QString text) {
  return searchQueueAndSave(remote_, local_, type, limit, offset, std::move(text));
}

// Starts the save and returns; the reference to calls is not used after the records are built.
void QueueCallRepositoryImpl::saveQueueCalls(const std::vector<entities::QueueCall>& calls) {
  std::vector<app_storage::RQueueCall> records;
  for (const auto& c : calls) records.push_back(app_storage::RQueueCall::fromEntity(c));
  core::spawn(local_->saveQueueCalls(std::move(records)), "queue call store");
}

// The task holds both sources itself, so it may outlive the repository.
QCoro::Task<std::optional<entities::QueueCall>> QueueCallRepositoryImpl::fetchQueueCall(QString interactionId) {
  return fetchQueueAndSave(remote_, local_, std::move(interactionId));
}

}  // namespace call_activity
