#pragma once
// The stored own-call history: pages saved in one write each, and read back in
// chunks of 100 so the list fills progressively.

#include "app_storage/realm_storage/calls/models/r_call.h"
#include "entities/call.h"
#include "features/calls/call_activity/domain/list_stream.h"

#include <QCoro/QCoroTask>

#include <vector>

namespace app_storage {
class AppStorage;
}

namespace call_activity {

class LocalDataSource {
 public:
  virtual ~LocalDataSource() = default;
  // Ends once stored; the write is given at the call, so a later one lands after it.
  virtual QCoro::Task<void> saveCalls(std::vector<app_storage::RCall> calls) = 0;
  virtual ListStream<entities::Call> getCalls() = 0;
};

class LocalDataSourceImpl final : public LocalDataSource {
 public:
  explicit LocalDataSourceImpl(app_storage::AppStorage* storage = nullptr);
  // Nothing for an empty list; a failed write is written out and stores nothing. The
  // commit is made on a worker, after the pages given before.
  QCoro::Task<void> saveCalls(std::vector<app_storage::RCall> calls) override;
  // Chunks of at most 100, newest first, each without repeated entries; no chunk at
  // all when nothing is stored; never past offset 100,000; no further chunk is read
  // once the listeners have cancelled. Read after the pages given to saveCalls before.
  ListStream<entities::Call> getCalls() override;

  static constexpr int kChunk = 100;
  static constexpr int kLastOffset = 100000;

 private:
  app_storage::AppStorage* storage_;
};

}  // namespace call_activity
