#pragma once
// The voicemail to its stored form: a new record, not yet stored.

#include "app_storage/realm_storage/voicemails/models/r_voicemail.h"
#include "entities/voicemail.h"

namespace storage {

// The mapping is stored as the record's contact id and name; the five fields the
// record has no place for are not stored.
app_storage::RVoicemail toRVoicemail(const entities::Voicemail& voicemail);

}  // namespace storage

#include "graphql/schema_types.h"

namespace storage {

// A fetched voicemail to its stored form: the times in UTC, the contact mapping's id
// and name as the record's contact id and name (absent without a mapping).
app_storage::RVoicemail toRVoicemail(const graphql::Voicemail& voicemail);

}  // namespace storage
