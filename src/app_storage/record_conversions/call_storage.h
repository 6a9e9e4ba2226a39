#pragma once
// The call-history and queue-call records to and from their stored form. Making a
// stored record never stores it: the caller adds it to its database file.

#include "app_storage/record_conversions/stored_call_records.h"
#include "entities/call.h"
#include "entities/queue_call.h"

namespace storage {

// Stores the contact mapping as the record's contact id and name; the name parts,
// queue number, voicemail fields and createdAtId are not stored. An absent duration is
// stored as 0.
r_call::RCall toRCall(const entities::Call& call);
// The contact mapping comes back only when both the id and the name were stored.
entities::Call toEntity(const r_call::RCall& stored);

r_queue_call::RQueueCall toRQueueCall(const entities::QueueCall& call);

}  // namespace storage
