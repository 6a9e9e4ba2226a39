/*
 * Converts calls between the entity and the stored record. fieldsFrom() and copyTo() carry the
 * fields both sides share by name, and the code after each call handles those that differ.
 */
#include "app_storage/realm_storage/calls/models/r_call.h"

#include "app_storage/realm_storage/calls/call_storage/call_storage.h"

namespace app_storage {

KQ_DEFINE_DECLARED_RECORD(RCall, KQ_R_CALL_FIELDS, CallStorage::findClass, "createdAt")

RCall::RCall(const QString& callId, const QString& id, const QString& typeName, const QString& status,
             const QString& direction, bool isRecorded, std::optional<core::DateTime> createdAt, const Fields& f)
    : Record(schema()) {
  KQ_FIELD_PARAM_SETS(KQ_R_CALL_FIELDS)
  KQ_FIELD_SETS(KQ_R_CALL_FIELDS)
}

KQ_DEFINE_DECLARED_JSON(RCall, KQ_R_CALL_FIELDS)

RCall RCall::fromEntity(const entities::Call& c) {
  // Comes first, because the contact id and name it copies are replaced below.
  Fields f = fieldsFrom(c);
  // Stored as 0, a missing duration reads back in toEntity() as 0, not as absent.
  f.duration = c.duration ? c.duration->toDouble() : 0.0;
  f.contactId = c.contactMapping ? c.contactMapping->contactId : std::nullopt;
  f.contactName = c.contactMapping ? c.contactMapping->contactName : std::nullopt;
  return RCall(c.callId, c.id, c.typeName, c.status, c.direction, c.isRecorded, c.createdAt, f);
}

entities::Call RCall::toEntity() const {
  entities::Call c;
  copyTo(c);
  if (const auto d = duration()) c.duration = entities::Number(*d);
  // Tests the values copyTo() has just placed in `c`, so it must follow that call.
  if (c.contactId && c.contactName) c.contactMapping = queue_call::ContactMapping{c.contactId, c.contactName};
  return c;
}

}  // namespace app_storage
