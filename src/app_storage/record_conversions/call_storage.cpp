#include "app_storage/record_conversions/call_storage.h"

#include "entities/record_fields.h"

namespace storage {

r_call::RCall toRCall(const entities::Call& c) {
  r_call::RCall r;
  entities::copyCallFields(c, r);
  r.isRecorded = c.isRecorded;
  r.createdAt = c.createdAt;
  r.duration = c.duration ? c.duration->toDouble() : 0.0;
  if (c.contactMapping) {
    r.contactId = c.contactMapping->contactId;
    r.contactName = c.contactMapping->contactName;
  }
  return r;
}

entities::Call toEntity(const r_call::RCall& r) {
  entities::Call c;
  entities::copyCallFields(r, c);
  c.isRecorded = r.isRecorded;
  c.createdAt = r.createdAt;
  if (r.duration) c.duration = entities::Number(*r.duration);
  c.contactId = r.contactId;
  c.contactName = r.contactName;
  if (r.contactId && r.contactName) c.contactMapping = queue_call::ContactMapping{r.contactId, r.contactName};
  return c;
}

r_queue_call::RQueueCall toRQueueCall(const entities::QueueCall& q) {
  r_queue_call::RQueueCall r;
  entities::copyQueueCallFields(q, r);
  r.createdAtId = q.createdAtId;
  r.contactNumber = q.contactNumber;
  r.agentName = q.agentName;
  r.agentNumber = q.agentNumber;
  r.contactId = q.contactId;
  r.contactName = q.contactName;
  if (q.waitTime) r.waitTime = q.waitTime->toDouble();
  if (q.length) r.length = double(*q.length);
  return r;
}

}  // namespace storage
