/*
 * Converts voicemails to their stored form and back. Both fromEntity overloads meet in the
 * voicemailRecord template and differ only in how they prepare the two times; toEntity goes the
 * other way, copying the shared fields and rebuilding the contact mapping.
 */
#include "app_storage/realm_storage/voicemails/models/r_voicemail.h"

#include "app_storage/realm_storage/voicemails/voicemail_storage.h"
#include "graphql/schema_types.h"

namespace app_storage {

KQ_DEFINE_DECLARED_RECORD(RVoicemail, KQ_R_VOICEMAIL_FIELDS, VoicemailStorage::findClass)

RVoicemail::RVoicemail(const QString& id, const QString& userId, const QString& customerId, qint64 duration,
                       const core::DateTime& createdAt, const core::DateTime& updatedAt, const Fields& f)
    : Record(schema()) {
  // The constructor's own parameters are set first, then the optional fields out of f.
  KQ_FIELD_PARAM_SETS(KQ_R_VOICEMAIL_FIELDS)
  KQ_FIELD_SETS(KQ_R_VOICEMAIL_FIELDS)
}

KQ_DEFINE_DECLARED_JSON(RVoicemail, KQ_R_VOICEMAIL_FIELDS)

namespace {

// The stored voicemail and the fetched one share their fields' names.
template <class V>
RVoicemail voicemailRecord(const V& v, const core::DateTime& createdAt, const core::DateTime& updatedAt) {
  RVoicemail::Fields f = RVoicemail::fieldsFrom(v);
  // The record is flat while the source nests the contact, so these two fields are filled by hand
  // after the copy by name.
  if (v.contactMapping) {
    f.contactId = v.contactMapping->contactId;
    f.contactName = v.contactMapping->contactName;
  }
  return RVoicemail(v.id, v.userId, v.customerId, v.duration, createdAt, updatedAt, f);
}

}  // namespace

RVoicemail RVoicemail::fromEntity(const entities::Voicemail& v) { return voicemailRecord(v, v.createdAt, v.updatedAt); }

RVoicemail RVoicemail::fromEntity(const graphql::Voicemail& v) {
  return voicemailRecord(v, v.createdAt.toUtc(), v.updatedAt.toUtc());
}

entities::Voicemail RVoicemail::toEntity() const {
  entities::Voicemail v;
  copyTo(v);
  const auto cid = contactId();
  const auto cname = contactName();
  // A stored id with no name yields an entity without a mapping, so the id does not reach the
  // caller.
  if (cid && cname) v.contactMapping = contact_mapping::ContactMapping{cid, cname};
  return v;
}

KQ_DEFINE_DECLARED_RECORD(RContactMapping, KQ_R_CONTACT_MAPPING_FIELDS, VoicemailStorage::findClass)
RContactMapping::RContactMapping(const Fields& f) : Record(schema()) { KQ_FIELD_SETS(KQ_R_CONTACT_MAPPING_FIELDS) }
KQ_DEFINE_DECLARED_JSON(RContactMapping, KQ_R_CONTACT_MAPPING_FIELDS)

}  // namespace app_storage
