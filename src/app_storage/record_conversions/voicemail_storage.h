#pragma once
// The voicemail record to and from its stored form.

#include "app_storage/record_conversions/stored_voicemail_record.h"
#include "entities/voicemail.h"

namespace storage {

// The mapping is stored as the record's contact id and name.
r_voicemail::RVoicemail toRVoicemail(const entities::Voicemail& voicemail);
// Absent read and deleted flags read as false; the mapping comes back only when both
// the contact id and name were stored.
entities::Voicemail toVoicemail(const r_voicemail::RVoicemail& stored);

}  // namespace storage
