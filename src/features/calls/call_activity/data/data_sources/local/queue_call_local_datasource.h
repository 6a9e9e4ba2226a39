#pragma once
// The stored queue-call history: pages saved in one write each and read back in
// chunks of 100.

#include "app_storage/realm_storage/calls/models/r_queue_call.h"
#include "entities/queue_call.h"
#include "features/calls/call_activity/domain/list_stream.h"

#include <QCoro/QCoroTask>

#include <vector>

namespace app_storage {
class AppStorage;
}

namespace call_activity {

class QueueLocalDataSource {
 public:
  virtual ~QueueLocalDataSource() = default;
  // Ends once stored; the write is given at the call, so a later one lands after it.
  virtual QCoro::Task<void> saveQueueCalls(std::vector<app_storage::RQueueCall> calls) = 0;
  virtual ListStream<entities::QueueCall> getQueueCalls() = 0;
};

class QueueLocalDataSourceImpl final : public QueueLocalDataSource {
 public:
  explicit QueueLocalDataSourceImpl(app_storage::AppStorage* storage = nullptr);
  // As for the own calls: committed on a worker, in order; read after them.
  QCoro::Task<void> saveQueueCalls(std::vector<app_storage::RQueueCall> calls) override;
  ListStream<entities::QueueCall> getQueueCalls() override;

 private:
  app_storage::AppStorage* storage_;
};

}  // namespace call_activity
