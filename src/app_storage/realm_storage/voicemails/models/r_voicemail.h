#pragma once
// The stored voicemails of the inbox, keyed by the back end's voicemail id. The
// contact mapping class is declared for the file's layout and never written.
//
// Each record's fields are declared once, in its list below (stored order; see
// declared_fields.h); the class schema, the constructor, the getters, the JSON form
// and the fields shared with the entity by name follow from it.

#include "app_storage/realm_storage/declared_fields.h"
#include "entities/voicemail.h"

namespace graphql {
struct Voicemail;
}  // namespace graphql

namespace app_storage {

#define KQ_R_VOICEMAIL_FIELDS(F)  \
  F(KEY_P, id)                    \
  F(TEXT_P, userId)               \
  F(TEXT_P, customerId)           \
  F(OPT_BOOL, isRead)             \
  F(OPT_BOOL, isDeleted)          \
  F(OPT_TEXT, callerId)           \
  F(OPT_TEXT, callerIdName)       \
  F(OPT_TEXT, number)             \
  F(OPT_TEXT, numberName)         \
  F(OPT_INT, emailSent)           \
  F(OPT_INT, emailError)          \
  F(OPT_TEXT, accessKey)          \
  F(OPT_TEXT, storageId)          \
  F(OPT_BOOL, transcribed)        \
  F(OPT_INT, fileSize)            \
  F(INT_P, duration)              \
  F(OPT_TEXT, transcribedText)    \
  F(TIME_P, createdAt)            \
  F(TIME_P, updatedAt)            \
  F(OPT_TEXT, contactId)          \
  F(OPT_TEXT, contactName)

class RVoicemail : public Record {
  KQ_DECLARED_FIELDS(KQ_R_VOICEMAIL_FIELDS)
  KQ_DECLARED_STORED(RVoicemail, KQ_R_VOICEMAIL_FIELDS)
  KQ_DECLARED_COPY(KQ_R_VOICEMAIL_FIELDS)
  RVoicemail(const QString& id, const QString& userId, const QString& customerId, qint64 duration,
             const core::DateTime& createdAt, const core::DateTime& updatedAt, const Fields& f = {});

  // A new record, not yet stored, of the fields of the same names; the contact
  // mapping's id and name as the record's contact id and name (absent without a
  // mapping). The entity's five fields the record has no place for are not stored.
  static RVoicemail fromEntity(const entities::Voicemail& voicemail);
  // As fromEntity, of a fetched voicemail, with its times in UTC.
  static RVoicemail fromEntity(const graphql::Voicemail& voicemail);

  // Write accessors (inside a write transaction when stored).
  void setIsRead(std::optional<bool> v) { object_.set(u"isRead", v); }
  void setAccessKey(std::optional<QString> v) { object_.set(u"accessKey", v); }

  // Absent read and deleted flags read as false; the mapping only when both the
  // contact id and name are stored.
  entities::Voicemail toEntity() const;
};

#define KQ_R_CONTACT_MAPPING_FIELDS(F) \
  F(OPT_TEXT, contactId)               \
  F(OPT_TEXT, contactName)

class RContactMapping : public Record {
  KQ_DECLARED_FIELDS(KQ_R_CONTACT_MAPPING_FIELDS)
  KQ_DECLARED_STORED(RContactMapping, KQ_R_CONTACT_MAPPING_FIELDS)
  explicit RContactMapping(const Fields& f = {});
};

}  // namespace app_storage
