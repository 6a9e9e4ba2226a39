#include "app_storage/realm_storage/calls/models/r_queue_call.h"

#include <cmath>
#include <limits>

#include "app_storage/realm_storage/calls/queue_call_storage/queue_call_storage.h"

namespace app_storage {

using object_db::ClassSchema;
using K = ClassSchema::Kind;

const ClassSchema& RVoicemailData::schema() {
  using namespace props;
  static const ClassSchema s(QStringLiteral("RVoicemailData"), K::TopLevel,
                             {props::text("voicemailMessageId"), props::text("storageId"), props::text("vmRecordingUrl"),
                              real("vmRecordingDuration"), props::text("transcriptionTrackingId"),
                              props::text("transcriptions")});
  return s;
}

RVoicemailData::RVoicemailData(const Fields& f) : Record(schema()) {
  object_.set(u"voicemailMessageId", f.voicemailMessageId);
  object_.set(u"storageId", f.storageId);
  object_.set(u"vmRecordingUrl", f.vmRecordingUrl);
  object_.set(u"vmRecordingDuration", f.vmRecordingDuration);
  object_.set(u"transcriptionTrackingId", f.transcriptionTrackingId);
  object_.set(u"transcriptions", f.transcriptions);
}

RVoicemailData RVoicemailData::fromEJson(const Json& j) {
  return RVoicemailData(readEJson(schema(), j, QueueCallStorage::findClass));
}

const ClassSchema& RQueueCall::schema() {
  using namespace props;
  static const ClassSchema s(
      QStringLiteral("RQueueCall"), K::TopLevel,
      {key("createdAtId"), requiredText("interactionId"), requiredText("queueId"), requiredText("queueName"),
       requiredText("queueNumber"), requiredText("status"), real("waitTime"), props::text("id"),
       props::text("agentName"), props::text("agentNumber"), props::text("contactId"), props::text("contactName"),
       requiredText("contactNumber"), real("length"), props::text("callId"), props::text("userId"), time("createdAt"),
       flag("isRecorded"), requiredReal("recordingDuration"), props::text("callRecordingUrl"),
       props::text("storageId"), props::text("callType"), props::text("totalAgents"), props::text("callTime"),
       props::text("dateTime"), link("voicemailData", "RVoicemailData"), props::text("categoryId"),
       props::text("category")});
  return s;
}

RQueueCall::RQueueCall(const QString& createdAtId, const QString& interactionId, const QString& queueId,
                       const QString& queueName, const QString& queueNumber, const QString& status,
                       const QString& contactNumber, std::optional<core::DateTime> createdAt, double recordingDuration,
                       const Fields& f)
    : Record(schema()) {
  object_.set(u"createdAtId", createdAtId);
  object_.set(u"interactionId", interactionId);
  object_.set(u"queueId", queueId);
  object_.set(u"queueName", queueName);
  object_.set(u"queueNumber", queueNumber);
  object_.set(u"status", status);
  object_.set(u"waitTime", f.waitTime);
  object_.set(u"id", f.id);
  object_.set(u"agentName", f.agentName);
  object_.set(u"agentNumber", f.agentNumber);
  object_.set(u"contactId", f.contactId);
  object_.set(u"contactName", f.contactName);
  object_.set(u"contactNumber", contactNumber);
  object_.set(u"length", f.length);
  object_.set(u"callId", f.callId);
  object_.set(u"userId", f.userId);
  object_.set(u"createdAt", createdAt);
  object_.set(u"isRecorded", f.isRecorded);
  object_.set(u"recordingDuration", recordingDuration);
  object_.set(u"callRecordingUrl", f.callRecordingUrl);
  object_.set(u"storageId", f.storageId);
  object_.set(u"callType", f.callType);
  object_.set(u"totalAgents", f.totalAgents);
  object_.set(u"callTime", f.callTime);
  object_.set(u"dateTime", f.dateTime);
  setLink(u"voicemailData", f.voicemailData);
  object_.set(u"categoryId", f.categoryId);
  object_.set(u"category", f.category);
}

RQueueCall RQueueCall::fromEJson(const Json& j) {
  return RQueueCall(readEJson(schema(), j, QueueCallStorage::findClass, {"createdAt"}));
}

entities::QueueCall RQueueCall::toEntity() const {
  entities::QueueCall q;
  q.createdAtId = createdAtId();
  q.id = id();
  q.queueId = queueId();
  q.interactionId = interactionId();
  q.queueName = queueName();
  q.queueNumber = queueNumber();
  q.status = status();
  if (const auto w = waitTime()) q.waitTime = entities::Number(*w);
  q.agentName = agentName();
  q.agentNumber = agentNumber();
  q.contactName = contactName();
  q.contactNumber = contactNumber();
  if (const auto l = length()) {
    // A stored double outside the integer range has no whole-second value.
    const double t = std::trunc(*l);
    if (std::isfinite(t) && t >= -9223372036854775808.0 && t < 9223372036854775808.0) q.length = qint64(t);
  }
  q.contactMapping = queue_call::ContactMapping{contactId(), contactName()};
  q.callId = callId();
  q.userId = userId();
  q.createdAt = createdAt();
  q.isRecorded = isRecorded().value_or(false);
  q.recordingDuration = recordingDuration();
  q.categoryId = categoryId();
  q.category = category();
  return q;
}

}  // namespace app_storage
