#include "app_storage/record_conversions/voicemail_storage.h"

#include "entities/record_fields.h"

namespace storage {

r_voicemail::RVoicemail toRVoicemail(const entities::Voicemail& v) {
  r_voicemail::RVoicemail r;
  entities::copyVoicemailFields(v, r);
  r.isRead = v.isRead;
  r.isDeleted = v.isDeleted;
  if (v.contactMapping) {
    r.contactId = v.contactMapping->contactId;
    r.contactName = v.contactMapping->contactName;
  }
  return r;
}

entities::Voicemail toVoicemail(const r_voicemail::RVoicemail& r) {
  entities::Voicemail v = entities::voicemailFrom(r);
  if (r.contactId && r.contactName) v.contactMapping = contact_mapping::ContactMapping{r.contactId, r.contactName};
  return v;
}

}  // namespace storage
