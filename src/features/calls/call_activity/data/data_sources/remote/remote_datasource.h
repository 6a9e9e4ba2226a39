#pragma once
// The own-call history as lists of calls: pages with and without the date window,
// the searches, single-call look-ups and a contact's type. Once marked closed it
// sends nothing more and a request already on its way delivers nothing.

#include "entities/call.h"
#include "features/calls/call_activity/data/services/call_service.h"
#include "features/calls/call_activity/domain/list_stream.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

namespace app_storage {
class AppStorage;
}

namespace call_activity {

class RemoteDataSource {
 public:
  virtual ~RemoteDataSource() = default;
  // One page without a window (500 rows, page `offset`), then an empty list.
  virtual ListStream<entities::Call> syncCalls(int limit, int offset) = 0;
  // The window's first page (100 rows), then an empty list; sets isLoadingMore meanwhile.
  virtual ListStream<entities::Call> syncCallsPagination(core::DateTime from, core::DateTime to, int limit, int offset) = 0;
  virtual QCoro::Task<std::vector<entities::Call>> searchCalls(CallFilterType type, int limit, int offset) = 0;
  virtual QCoro::Task<std::optional<entities::Call>> fetchCall(QString callId) = 0;
  virtual QCoro::Task<QString> fetchContactType(QString contactId) = 0;
  virtual bool isLoadingMore() const = 0;
  virtual void markAsClosed() = 0;
};

class RemoteDataSourceImpl final : public RemoteDataSource {
 public:
  // The stored calls' count comes from the process's storage unless one is given.
  explicit RemoteDataSourceImpl(app_storage::AppStorage* storage = nullptr);

  ListStream<entities::Call> syncCalls(int limit, int offset) override;
  ListStream<entities::Call> syncCallsPagination(core::DateTime from, core::DateTime to, int limit, int offset) override;
  QCoro::Task<std::vector<entities::Call>> searchCalls(CallFilterType type, int limit, int offset) override;
  QCoro::Task<std::optional<entities::Call>> fetchCall(QString callId) override;
  QCoro::Task<QString> fetchContactType(QString contactId) override;
  bool isLoadingMore() const override { return flags_->loadingMore; }
  void markAsClosed() override { flags_->closed = true; }
  bool isClosed() const { return flags_->closed; }

  // Kept apart from the source: a request still on its way when the source goes
  // reads them after it has returned.
  struct Flags {
    bool loadingMore = false;
    bool closed = false;
  };

 private:
  CallService service_;
  app_storage::AppStorage* storage_;
  std::shared_ptr<Flags> flags_ = std::make_shared<Flags>();
};

}  // namespace call_activity
