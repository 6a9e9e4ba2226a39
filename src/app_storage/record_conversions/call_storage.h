#pragma once
// The call-history and queue-call entities to their stored form: a new record, not yet
// stored; the caller saves it.

#include "app_storage/realm_storage/calls/models/r_call.h"
#include "app_storage/realm_storage/calls/models/r_queue_call.h"
#include "entities/call.h"
#include "entities/queue_call.h"

namespace storage {

// Stores the contact mapping as the record's contact id and name; the name parts,
// queue number, voicemail fields and createdAtId are not stored. An absent duration is
// stored as 0.
app_storage::RCall toRCall(const entities::Call& call);
// The record's own link, URL, storage, type, agents, time and voicemail data stay empty.
app_storage::RQueueCall toRQueueCall(const entities::QueueCall& call);

}  // namespace storage
