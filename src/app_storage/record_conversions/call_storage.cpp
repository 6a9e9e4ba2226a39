/*
 * Copies call-history and queue-call entities field by field into new records. Optional values are
 * gathered in a Fields struct, and the required ones are passed to the constructor.
 */
#include "app_storage/record_conversions/call_storage.h"

namespace storage {

using app_storage::RCall;
using app_storage::RQueueCall;

RCall toRCall(const entities::Call& c) {
  RCall::Fields f;
  f.duration = c.duration ? c.duration->toDouble() : 0.0;
  f.callerPhoneNumber = c.callerPhoneNumber;
  f.calleePhoneNumber = c.calleePhoneNumber;
  f.recordingDuration = c.recordingDuration;
  // Without a mapping both contact fields stay absent.
  if (c.contactMapping) {
    f.contactId = c.contactMapping->contactId;
    f.contactName = c.contactMapping->contactName;
  }
  f.transcribedText = c.transcribedText;
  f.userId = c.userId;
  f.answeredAt = c.answeredAt;
  f.callerName = c.callerName;
  f.calleeName = c.calleeName;
  f.queueName = c.queueName;
  f.interactionId = c.interactionId;
  f.deviceType = c.deviceType;
  f.phoneType = c.phoneType;
  f.categoryId = c.categoryId;
  f.category = c.category;
  // Required values are matched by position, so their order must follow the constructor's.
  return RCall(c.callId, c.id, c.typeName, c.status, c.direction, c.isRecorded, c.createdAt, f);
}

RQueueCall toRQueueCall(const entities::QueueCall& q) {
  RQueueCall::Fields f;
  // Unlike a call's duration, a missing waitTime stays absent, so no wait recorded and a wait of 0
  // remain distinct.
  if (q.waitTime) f.waitTime = q.waitTime->toDouble();
  f.id = q.id;
  f.agentName = q.agentName;
  f.agentNumber = q.agentNumber;
  f.contactId = q.contactId;
  f.contactName = q.contactName;
  // The record keeps the length as a double, so 42 becomes 42.0.
  if (q.length) f.length = double(*q.length);
  f.callId = q.callId;
  f.userId = q.userId;
  f.isRecorded = q.isRecorded;
  f.dateTime = q.dateTime;
  f.categoryId = q.categoryId;
  f.category = q.category;
  return RQueueCall(q.createdAtId, q.interactionId, q.queueId, q.queueName, q.queueNumber, q.status, q.contactNumber,
                    q.createdAt, q.recordingDuration, f);
}

}  // namespace storage
