#pragma once
// The user's own call history on the back end: pages of the call-log report (with
// or without a date window), the searches by kind and the look-up of one call. No
// state; nothing is sent while nobody is signed in or the token names no user, and
// a failed request is written out and read as no page.

#include "core/time/date_time.h"
#include "features/calls/call_activity/data/services/report_request.h"
#include "models/call_model.h"

#include <QCoro/QCoroTask>
#include <optional>

namespace call_activity {

class CallService {
 public:
  // Rows 100 with a window, 500 without; none when the page holds no rows.
  QCoro::Task<std::optional<models::CallListResult>> syncCalls(int page, std::optional<core::DateTime> dateFrom = std::nullopt,
                                                               std::optional<core::DateTime> dateTo = std::nullopt) const;
  // The next 100 calls of that kind (the search text stays on the client).
  QCoro::Task<std::optional<models::CallListResult>> searchCalls(CallFilterType type, int page) const;
  QCoro::Task<std::optional<models::CallModel>> fetchCall(QString callId) const;

  static constexpr int kWindowRows = 100;
  static constexpr int kPageRows = 500;
  static constexpr int kSearchRows = 100;
};

}  // namespace call_activity
