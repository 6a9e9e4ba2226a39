#pragma once
// The queue-call history as lists: pages with and without the date window, the
// searches and single look-ups. Nothing is sent while nobody is signed in, the
// network is unreachable or the source is closed.

#include "entities/queue_call.h"
#include "features/calls/call_activity/data/services/queue_call_service.h"
#include "features/calls/call_activity/domain/list_stream.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace call_activity {

class QueueRemoteDataSource {
 public:
  virtual ~QueueRemoteDataSource() = default;
  // One list only: the page, or an empty list.
  virtual ListStream<entities::QueueCall> syncQueueCalls(int limit, int offset) = 0;
  // The window's first page, then an empty list.
  virtual ListStream<entities::QueueCall> syncQueueCallsPagination(core::DateTime from, core::DateTime to, int limit,
                                                                   int offset) = 0;
  virtual QCoro::Task<std::vector<entities::QueueCall>> searchQueueCalls(QueueCallFilterType type, int limit, int offset,
                                                                         QString text) = 0;
  virtual QCoro::Task<std::optional<entities::QueueCall>> fetchQueueCall(QString interactionId) = 0;
  virtual bool isLoadingMore() const = 0;
  virtual void markAsClosed() = 0;
};

class QueueRemoteDataSourceImpl final : public QueueRemoteDataSource {
 public:
  QueueRemoteDataSourceImpl() = default;

  // Whether the network is reachable (the connection manager's isConnected); true
  // until the start-up wiring sets it.
  static void setConnectionCheck(std::function<bool()> check);

  ListStream<entities::QueueCall> syncQueueCalls(int limit, int offset) override;
  ListStream<entities::QueueCall> syncQueueCallsPagination(core::DateTime from, core::DateTime to, int limit,
                                                           int offset) override;
  QCoro::Task<std::vector<entities::QueueCall>> searchQueueCalls(QueueCallFilterType type, int limit, int offset,
                                                                 QString text) override;
  QCoro::Task<std::optional<entities::QueueCall>> fetchQueueCall(QString interactionId) override;
  bool isLoadingMore() const override { return flags_->loadingMore; }
  void markAsClosed() override { flags_->closed = true; }

  struct Flags {
    bool loadingMore = false;
    bool closed = false;
  };

 private:
  QueueCallService service_;
  std::shared_ptr<Flags> flags_ = std::make_shared<Flags>();
};

}  // namespace call_activity
