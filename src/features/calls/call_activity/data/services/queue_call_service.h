#pragma once
// The history of the user's call queues on the back end: pages of the queue-log
// report, the searches, the look-up of one queue call and a queue voicemail's
// transcription. No state; nothing is sent while nobody is signed in or the token
// names no user, and a failed request is written out and read as no page.

#include "core/time/date_time.h"
#include "features/calls/call_activity/data/services/report_request.h"
#include "models/queue_call_model.h"

#include <QCoro/QCoroTask>
#include <optional>

namespace call_activity {

class QueueCallService {
 public:
  QCoro::Task<std::optional<models::QueueCallListResult>> syncQueueCalls(
      int page, std::optional<core::DateTime> dateFrom = std::nullopt,
      std::optional<core::DateTime> dateTo = std::nullopt) const;
  // The next 100 queue calls whose row matches the text ("like"), of that kind.
  QCoro::Task<std::optional<models::QueueCallListResult>> searchQueueCalls(QueueCallFilterType type, int page,
                                                                           QString text) const;
  QCoro::Task<std::optional<models::QueueCallModel>> fetchQueueCall(QString interactionId) const;
  // The transcription of a queue call's voicemail, none when it has none.
  QCoro::Task<std::optional<QString>> fetchQueueVoicemail(QString interactionId) const;
};

}  // namespace call_activity
