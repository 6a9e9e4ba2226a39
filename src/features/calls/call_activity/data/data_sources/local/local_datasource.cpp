#include "features/calls/call_activity/data/data_sources/local/local_datasource.h"
#include "features/calls/call_activity/data/data_sources/local/queue_call_local_datasource.h"

#include "app_storage/app_storage.h"
#include "services/service_support.h"

#include <QSemaphore>

#include <atomic>
#include <unordered_set>

namespace call_activity {

namespace {

// Reads the stored list in chunks, newest first, on a worker over a connection of its
// own (a large file's sort and records would hold the event loop), and hands the chunks
// on here in their order, only while somebody still listens: a reader that holds enough
// cancels, and the worker stops within a chunk or two. The order of the rows is read
// once, at the start, so a write that lands meanwhile shifts no chunk (a row deleted
// meanwhile is left out).
template <class Entity, class Record, class File>
QCoro::Task<> readChunks(typename ListStream<Entity>::Sink sink, File file, std::function<QCoro::Task<void>()> settled) {
  struct Shared {
    std::atomic<bool> stop{false};
    // At most two chunks on their way: the worker reads no further ahead than that.
    QSemaphore room{2};
  };
  auto shared = std::make_shared<Shared>();
  // Chunks are posted to this object and arrive before the worker's end does.
  auto* here = new QObject();
  auto deliver = [shared, sink](const std::vector<Entity>& chunk) {
    if (!shared->stop && !sink.hasListeners()) shared->stop = true;
    if (!shared->stop) sink.add(chunk);
    shared->room.release();
  };
  std::function<void(object_db::Database&)> read = [shared, here, deliver](object_db::Database& db) {
    const object_db::ClassSchema& cls = db.classSchema(Record::schema().name());
    const std::vector<qint64> rows = db.rows(cls, object_db::Filter(), {object_db::SortKey{QStringLiteral("createdAt"), false}}, 0,
                                             LocalDataSourceImpl::kLastOffset + LocalDataSourceImpl::kChunk);
    for (size_t offset = 0; offset < rows.size(); offset += LocalDataSourceImpl::kChunk) {
      shared->room.acquire();
      if (shared->stop) break;
      std::vector<Entity> chunk;
      std::unordered_set<Entity> seen;
      for (size_t i = offset; i < std::min(rows.size(), offset + LocalDataSourceImpl::kChunk); ++i) {
        try {
          Entity e = Record(db.managed(cls, rows[i])).toEntity();
          if (seen.insert(e).second) chunk.push_back(std::move(e));
        } catch (const object_db::Error&) {
          // deleted since the order was read
        }
      }
      if (chunk.empty()) break;
      QMetaObject::invokeMethod(here, [deliver, chunk = std::move(chunk)] { deliver(chunk); }, Qt::QueuedConnection);
    }
  };
  try {
    // The pages given to be stored before this read are in what it reads.
    co_await settled();
    co_await file().readOnWorker(std::move(read));
  } catch (const std::exception& e) {
    services::console(services::errorText(e));
  }
  // The chunks posted before the worker ended have been handed on by now.
  here->deleteLater();
}

}  // namespace

LocalDataSourceImpl::LocalDataSourceImpl(app_storage::AppStorage* storage)
    : storage_(storage ? storage : &app_storage::AppStorage::instance()) {}

QCoro::Task<void> LocalDataSourceImpl::saveCalls(std::vector<app_storage::RCall> calls) {
  if (calls.empty()) co_return;
  try {
    co_await storage_->saveCallsOffLoop(std::move(calls));
  } catch (const std::exception& e) {
    services::console(QStringLiteral("########### Error ########"));
    services::console(services::errorText(e));
  }
}

ListStream<entities::Call> LocalDataSourceImpl::getCalls() {
  auto* storage = storage_;
  return ListStream<entities::Call>([storage](ListStream<entities::Call>::Sink sink) -> QCoro::Task<> {
    return readChunks<entities::Call, app_storage::RCall>(
        sink, [storage]() -> object_db::Database& { return storage->callsRealm(); },
        [storage] { return storage->callWritesSettled(); });
  });
}

QueueLocalDataSourceImpl::QueueLocalDataSourceImpl(app_storage::AppStorage* storage)
    : storage_(storage ? storage : &app_storage::AppStorage::instance()) {}

QCoro::Task<void> QueueLocalDataSourceImpl::saveQueueCalls(std::vector<app_storage::RQueueCall> calls) {
  if (calls.empty()) co_return;
  try {
    co_await storage_->saveQueueCallsOffLoop(std::move(calls));
  } catch (const std::exception& e) {
    services::console(services::errorText(e));
  }
}

ListStream<entities::QueueCall> QueueLocalDataSourceImpl::getQueueCalls() {
  auto* storage = storage_;
  return ListStream<entities::QueueCall>([storage](ListStream<entities::QueueCall>::Sink sink) -> QCoro::Task<> {
    return readChunks<entities::QueueCall, app_storage::RQueueCall>(
        sink, [storage]() -> object_db::Database& { return storage->queueCallsRealm(); },
        [storage] { return storage->queueCallWritesSettled(); });
  });
}

}  // namespace call_activity
