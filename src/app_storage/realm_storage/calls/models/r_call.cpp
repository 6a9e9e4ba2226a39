#include "app_storage/realm_storage/calls/models/r_call.h"

#include "app_storage/realm_storage/calls/call_storage/call_storage.h"

namespace app_storage {

KQ_DEFINE_DECLARED_RECORD(RCall, KQ_R_CALL_FIELDS, CallStorage::findClass, "createdAt")

RCall::RCall(const QString& callId, const QString& id, const QString& typeName, const QString& status,
             const QString& direction, bool isRecorded, std::optional<core::DateTime> createdAt, const Fields& f)
    : Record(schema()) {
  object_.set(u"callId", callId);
  object_.set(u"id", id);
  object_.set(u"typeName", typeName);
  object_.set(u"status", status);
  object_.set(u"direction", direction);
  object_.set(u"isRecorded", isRecorded);
  object_.set(u"createdAt", createdAt);
  KQ_FIELD_SETS(KQ_R_CALL_FIELDS)
}

Json RCall::toJson() const {
  Json o = Json::object();
  KQ_FIELD_JSON(KQ_R_CALL_FIELDS)
  return o;
}

RCall RCall::fromEntity(const entities::Call& c) {
  Fields f = fieldsFrom(c);
  f.duration = c.duration ? c.duration->toDouble() : 0.0;
  f.contactId = c.contactMapping ? c.contactMapping->contactId : std::nullopt;
  f.contactName = c.contactMapping ? c.contactMapping->contactName : std::nullopt;
  return RCall(c.callId, c.id, c.typeName, c.status, c.direction, c.isRecorded, c.createdAt, f);
}

entities::Call RCall::toEntity() const {
  entities::Call c;
  copyTo(c);
  if (const auto d = duration()) c.duration = entities::Number(*d);
  if (c.contactId && c.contactName) c.contactMapping = queue_call::ContactMapping{c.contactId, c.contactName};
  return c;
}

}  // namespace app_storage
