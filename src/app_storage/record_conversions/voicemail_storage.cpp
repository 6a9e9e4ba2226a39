/*
 * Converts voicemails from two sources, the app's own entity and the fetched GraphQL type, into
 * the same new stored record. The first overload fills the record through setters, the second
 * through a Fields bundle, so a new property has to be added to both.
 */
#include "app_storage/record_conversions/voicemail_storage.h"

namespace storage {

app_storage::RVoicemail toRVoicemail(const entities::Voicemail& v) {
  app_storage::RVoicemail r(v.id, v.userId, v.customerId, v.duration, v.createdAt, v.updatedAt);
  r.setIsRead(v.isRead);
  r.setIsDeleted(v.isDeleted);
  r.setCallerId(v.callerId);
  r.setCallerIdName(v.callerIdName);
  r.setNumber(v.number);
  r.setNumberName(v.numberName);
  r.setEmailSent(v.emailSent);
  r.setEmailError(v.emailError);
  r.setAccessKey(v.accessKey);
  r.setStorageId(v.storageId);
  r.setTranscribed(v.transcribed);
  r.setFileSize(v.fileSize);
  r.setTranscribedText(v.transcribedText);
  // Without a mapping the contact setters are not called, and the record keeps what its
  // constructor gave it.
  if (v.contactMapping) {
    r.setContactId(v.contactMapping->contactId);
    r.setContactName(v.contactMapping->contactName);
  }
  return r;
}

}  // namespace storage

namespace storage {

app_storage::RVoicemail toRVoicemail(const graphql::Voicemail& v) {
  app_storage::RVoicemail::Fields f;
  f.isRead = v.isRead;
  f.isDeleted = v.isDeleted;
  f.transcribed = v.transcribed;
  f.callerId = v.callerId;
  f.callerIdName = v.callerIdName;
  f.number = v.number;
  f.numberName = v.numberName;
  f.accessKey = v.accessKey;
  f.storageId = v.storageId;
  f.transcribedText = v.transcribedText;
  f.emailSent = v.emailSent;
  f.emailError = v.emailError;
  f.fileSize = v.fileSize;
  if (v.contactMapping) {
    f.contactId = v.contactMapping->contactId;
    f.contactName = v.contactMapping->contactName;
  }
  // The times are turned to UTC here, whereas the entity overload passes its times on unchanged.
  return app_storage::RVoicemail(v.id, v.userId, v.customerId, v.duration, v.createdAt.toUtc(), v.updatedAt.toUtc(), f);
}

}  // namespace storage
