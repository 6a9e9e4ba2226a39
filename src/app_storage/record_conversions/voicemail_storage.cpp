#include "app_storage/record_conversions/voicemail_storage.h"

namespace storage {

r_voicemail::RVoicemail toRVoicemail(const entities::Voicemail& v) {
  r_voicemail::RVoicemail r;
  r.id = v.id;
  r.userId = v.userId;
  r.customerId = v.customerId;
  r.duration = v.duration;
  r.createdAt = v.createdAt;
  r.updatedAt = v.updatedAt;
  r.isRead = v.isRead;
  r.isDeleted = v.isDeleted;
  r.callerId = v.callerId;
  r.callerIdName = v.callerIdName;
  r.number = v.number;
  r.numberName = v.numberName;
  r.emailSent = v.emailSent;
  r.emailError = v.emailError;
  r.accessKey = v.accessKey;
  r.storageId = v.storageId;
  r.transcribed = v.transcribed;
  r.fileSize = v.fileSize;
  r.transcribedText = v.transcribedText;
  if (v.contactMapping) {
    r.contactId = v.contactMapping->contactId;
    r.contactName = v.contactMapping->contactName;
  }
  return r;
}

entities::Voicemail toVoicemail(const r_voicemail::RVoicemail& r) {
  entities::Voicemail v;
  v.id = r.id;
  v.userId = r.userId;
  v.customerId = r.customerId;
  v.isRead = r.isRead.value_or(false);
  v.isDeleted = r.isDeleted.value_or(false);
  v.callerId = r.callerId;
  v.callerIdName = r.callerIdName;
  v.number = r.number;
  v.numberName = r.numberName;
  v.emailSent = r.emailSent;
  v.emailError = r.emailError;
  v.accessKey = r.accessKey;
  v.storageId = r.storageId;
  v.transcribed = r.transcribed;
  v.fileSize = r.fileSize;
  v.duration = r.duration;
  v.transcribedText = r.transcribedText;
  v.createdAt = r.createdAt;
  v.updatedAt = r.updatedAt;
  if (r.contactId && r.contactName) v.contactMapping = contact_mapping::ContactMapping{r.contactId, r.contactName};
  return v;
}

}  // namespace storage
