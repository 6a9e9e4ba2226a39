#include "features/calls/call_activity/data/data_sources/local/local_datasource.h"
#include "features/calls/call_activity/data/data_sources/local/queue_call_local_datasource.h"

#include "app_storage/app_storage.h"
#include "services/service_support.h"

#include <unordered_set>

namespace call_activity {

namespace {

// Reads the whole stored list in chunks within one turn of the event loop, so no
// write lands between two chunks.
template <class Entity, class Get>
QCoro::Task<> readChunks(typename ListStream<Entity>::Sink sink, Get get) {
  try {
    const auto results = get();
    const qint64 n = results.count();
    for (qint64 offset = 0; offset <= LocalDataSourceImpl::kLastOffset; offset += LocalDataSourceImpl::kChunk) {
      const auto records = results.list(std::min(offset, n), LocalDataSourceImpl::kChunk);
      std::vector<Entity> chunk;
      std::unordered_set<Entity> seen;
      for (const auto& r : records) {
        Entity e = r.toEntity();
        if (seen.insert(e).second) chunk.push_back(std::move(e));
      }
      if (chunk.empty()) break;
      sink.add(chunk);
    }
  } catch (const std::exception& e) {
    services::console(services::errorText(e));
  }
  co_return;
}

}  // namespace

LocalDataSourceImpl::LocalDataSourceImpl(app_storage::AppStorage* storage)
    : storage_(storage ? storage : &app_storage::AppStorage::instance()) {}

void LocalDataSourceImpl::saveCalls(const std::vector<app_storage::RCall>& calls) {
  if (calls.empty()) return;
  try {
    storage_->saveCalls(calls);
  } catch (const std::exception& e) {
    services::console(QStringLiteral("########### Error ########"));
    services::console(services::errorText(e));
  }
}

ListStream<entities::Call> LocalDataSourceImpl::getCalls() {
  auto* storage = storage_;
  return ListStream<entities::Call>([storage](ListStream<entities::Call>::Sink sink) -> QCoro::Task<> {
    return readChunks<entities::Call>(sink, [storage] { return storage->getCalls(); });
  });
}

QueueLocalDataSourceImpl::QueueLocalDataSourceImpl(app_storage::AppStorage* storage)
    : storage_(storage ? storage : &app_storage::AppStorage::instance()) {}

void QueueLocalDataSourceImpl::saveQueueCalls(const std::vector<app_storage::RQueueCall>& calls) {
  if (calls.empty()) return;
  try {
    storage_->saveQueueCalls(calls);
  } catch (const std::exception& e) {
    services::console(services::errorText(e));
  }
}

ListStream<entities::QueueCall> QueueLocalDataSourceImpl::getQueueCalls() {
  auto* storage = storage_;
  return ListStream<entities::QueueCall>([storage](ListStream<entities::QueueCall>::Sink sink) -> QCoro::Task<> {
    return readChunks<entities::QueueCall>(sink, [storage] { return storage->getQueueCalls(); });
  });
}

}  // namespace call_activity
