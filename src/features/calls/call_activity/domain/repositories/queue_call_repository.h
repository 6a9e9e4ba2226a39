/*
 * Separates the queue-call use cases from the data layer. Calling a list method alone fetches
 * nothing: its ListStream runs the producer only after the first listen(). Searches and the single
 * look-up are awaited instead.
 */
#pragma once
// The queue-call history as the use cases see it: fetched pages are stored before
// their listeners see them.

#include "entities/queue_call.h"
#include "features/calls/call_activity/data/services/report_request.h"
#include "features/calls/call_activity/domain/list_stream.h"

#include <QCoro/QCoroTask>
#include <optional>
#include <vector>

namespace call_activity {

class QueueCallRepository {
 public:
  virtual ~QueueCallRepository() = default;
  virtual ListStream<entities::QueueCall> syncQueueCalls(int limit, int offset) = 0;
  virtual ListStream<entities::QueueCall> syncQueueCallsPagination(core::DateTime from, core::DateTime to, int limit,
                                                                   int offset) = 0;
  // Unlike the own-call search, this one takes the text, so the matching can be left to the back
  // end.
  virtual QCoro::Task<std::vector<entities::QueueCall>> searchQueueCalls(QueueCallFilterType type, int limit, int offset,
                                                                         QString text) = 0;
  virtual void saveQueueCalls(const std::vector<entities::QueueCall>& calls) = 0;
  virtual QCoro::Task<std::optional<entities::QueueCall>> fetchQueueCall(QString interactionId) = 0;
  virtual ListStream<entities::QueueCall> getQueueCalls() = 0;
  // The loader checks this before it asks for the next page.
  virtual bool isQueueCallsLoadingMore() const = 0;
  virtual void dispose() = 0;
};

}  // namespace call_activity
