/*
 * Separates the own-call use cases from the data layer. The list methods return a ListStream,
 * whose producer starts only once somebody listens, while searches and look-ups are awaited.
 */
#pragma once
// The own-call history as the use cases see it: fetched pages are stored before
// their listeners see them.

#include "entities/call.h"
#include "features/calls/call_activity/data/services/report_request.h"
#include "features/calls/call_activity/domain/list_stream.h"

#include <QCoro/QCoroTask>
#include <optional>
#include <vector>

namespace call_activity {

class CallRepository {
 public:
  // Virtual because the use cases own implementations through a pointer to this base.
  virtual ~CallRepository() = default;
  virtual ListStream<entities::Call> syncCalls(int limit, int offset) = 0;
  virtual ListStream<entities::Call> syncCallsPagination(core::DateTime from, core::DateTime to, int limit, int offset) = 0;
  virtual QCoro::Task<std::vector<entities::Call>> searchCalls(CallFilterType type, int limit, int offset) = 0;
  virtual void saveCalls(const std::vector<entities::Call>& calls) = 0;
  virtual QCoro::Task<std::optional<entities::Call>> fetchCall(QString callId) = 0;
  virtual ListStream<entities::Call> getCalls() = 0;
  virtual QCoro::Task<QString> fetchContactType(QString contactId) = 0;
  // Asked before another page is loaded, so that two loads do not overlap.
  virtual bool isCallsLoadingMore() const = 0;
  virtual void dispose() = 0;
};

}  // namespace call_activity
