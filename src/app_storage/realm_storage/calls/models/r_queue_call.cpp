/*
 * Converts queue calls between the entity and the stored record, and builds the voicemail record
 * that a queue call can link. Fields shared by name go through fieldsFrom() and copyTo(); wait
 * time and length are converted by hand, since the record keeps them as reals.
 */
#include "app_storage/realm_storage/calls/models/r_queue_call.h"

#include <cmath>

#include "app_storage/realm_storage/calls/queue_call_storage/queue_call_storage.h"

namespace app_storage {

KQ_DEFINE_DECLARED_RECORD(RVoicemailData, KQ_R_VOICEMAIL_DATA_FIELDS, QueueCallStorage::findClass)
RVoicemailData::RVoicemailData(const Fields& f) : Record(schema()) { KQ_FIELD_SETS(KQ_R_VOICEMAIL_DATA_FIELDS) }
KQ_DEFINE_DECLARED_JSON(RVoicemailData, KQ_R_VOICEMAIL_DATA_FIELDS)

KQ_DEFINE_DECLARED_RECORD(RQueueCall, KQ_R_QUEUE_CALL_FIELDS, QueueCallStorage::findClass, "createdAt")

RQueueCall::RQueueCall(const QString& createdAtId, const QString& interactionId, const QString& queueId,
                       const QString& queueName, const QString& queueNumber, const QString& status,
                       const QString& contactNumber, std::optional<core::DateTime> createdAt, double recordingDuration,
                       const Fields& f)
    : Record(schema()) {
  KQ_FIELD_PARAM_SETS(KQ_R_QUEUE_CALL_FIELDS)
  KQ_FIELD_SETS(KQ_R_QUEUE_CALL_FIELDS)
}

KQ_DEFINE_DECLARED_JSON(RQueueCall, KQ_R_QUEUE_CALL_FIELDS)

RQueueCall RQueueCall::fromEntity(const entities::QueueCall& q) {
  Fields f = fieldsFrom(q);
  if (q.waitTime) f.waitTime = q.waitTime->toDouble();
  if (q.length) f.length = double(*q.length);
  return RQueueCall(q.createdAtId, q.interactionId, q.queueId, q.queueName, q.queueNumber, q.status, q.contactNumber,
                    q.createdAt, q.recordingDuration, f);
}

entities::QueueCall RQueueCall::toEntity() const {
  entities::QueueCall q;
  copyTo(q);
  // copyTo() filled this and dateTime by name, so both are cleared after it; the stored contact id
  // still reaches the entity through the mapping below.
  q.contactId.reset();
  q.dateTime.reset();
  if (const auto w = waitTime()) q.waitTime = entities::Number(*w);
  if (const auto l = length()) {
    // A stored double outside the integer range has no whole-second value.
    const double t = std::trunc(*l);
    // Casting a double outside the qint64 range is undefined in C++, so the range is tested first.
    // The upper bound is excluded because 2^63 is one more than the largest qint64. A stored 12.9
    // gives 12.
    if (std::isfinite(t) && t >= -9223372036854775808.0 && t < 9223372036854775808.0) q.length = qint64(t);
  }
  // Reads the record's getters, as q.contactId is already empty here.
  q.contactMapping = queue_call::ContactMapping{contactId(), contactName()};
  q.isRecorded = isRecorded().value_or(false);
  return q;
}

}  // namespace app_storage
