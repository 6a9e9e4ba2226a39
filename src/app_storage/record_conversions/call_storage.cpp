#include "app_storage/record_conversions/call_storage.h"

namespace storage {

r_call::RCall toRCall(const entities::Call& c) {
  r_call::RCall r;
  r.callId = c.callId;
  r.id = c.id;
  r.typeName = c.typeName;
  r.status = c.status;
  r.direction = c.direction;
  r.isRecorded = c.isRecorded;
  r.duration = c.duration ? c.duration->toDouble() : 0.0;
  r.createdAt = c.createdAt;
  r.callerPhoneNumber = c.callerPhoneNumber;
  r.calleePhoneNumber = c.calleePhoneNumber;
  r.recordingDuration = c.recordingDuration;
  if (c.contactMapping) {
    r.contactId = c.contactMapping->contactId;
    r.contactName = c.contactMapping->contactName;
  }
  r.transcribedText = c.transcribedText;
  r.userId = c.userId;
  r.answeredAt = c.answeredAt;
  r.callerName = c.callerName;
  r.calleeName = c.calleeName;
  r.queueName = c.queueName;
  r.interactionId = c.interactionId;
  r.deviceType = c.deviceType;
  r.phoneType = c.phoneType;
  r.categoryId = c.categoryId;
  r.category = c.category;
  return r;
}

entities::Call toEntity(const r_call::RCall& r) {
  entities::Call c;
  c.callId = r.callId;
  c.id = r.id;
  c.typeName = r.typeName;
  c.status = r.status;
  c.isRecorded = r.isRecorded;
  c.direction = r.direction;
  if (r.duration) c.duration = entities::Number(*r.duration);
  c.createdAt = r.createdAt;
  c.callerPhoneNumber = r.callerPhoneNumber;
  c.calleePhoneNumber = r.calleePhoneNumber;
  c.userId = r.userId;
  c.recordingDuration = r.recordingDuration;
  c.transcribedText = r.transcribedText;
  c.answeredAt = r.answeredAt;
  c.callerName = r.callerName;
  c.calleeName = r.calleeName;
  c.contactId = r.contactId;
  c.contactName = r.contactName;
  if (r.contactId && r.contactName) c.contactMapping = queue_call::ContactMapping{r.contactId, r.contactName};
  c.queueName = r.queueName;
  c.interactionId = r.interactionId;
  c.deviceType = r.deviceType;
  c.phoneType = r.phoneType;
  c.categoryId = r.categoryId;
  c.category = r.category;
  return c;
}

r_queue_call::RQueueCall toRQueueCall(const entities::QueueCall& q) {
  r_queue_call::RQueueCall r;
  r.createdAtId = q.createdAtId;
  r.interactionId = q.interactionId;
  r.queueId = q.queueId;
  r.queueName = q.queueName;
  r.queueNumber = q.queueNumber;
  r.status = q.status;
  r.contactNumber = q.contactNumber;
  r.createdAt = q.createdAt;
  r.recordingDuration = q.recordingDuration;
  r.id = q.id;
  r.agentName = q.agentName;
  r.agentNumber = q.agentNumber;
  r.contactId = q.contactId;
  r.contactName = q.contactName;
  r.callId = q.callId;
  r.userId = q.userId;
  r.isRecorded = q.isRecorded;
  r.dateTime = q.dateTime;
  r.categoryId = q.categoryId;
  r.category = q.category;
  if (q.waitTime) r.waitTime = q.waitTime->toDouble();
  if (q.length) r.length = double(*q.length);
  return r;
}

}  // namespace storage
