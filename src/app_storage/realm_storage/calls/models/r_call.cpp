#include "app_storage/realm_storage/calls/models/r_call.h"

#include "app_storage/realm_storage/calls/call_storage/call_storage.h"

namespace app_storage {

using object_db::ClassSchema;
using K = ClassSchema::Kind;

const ClassSchema& RCall::schema() {
  using namespace props;
  static const ClassSchema s(
      QStringLiteral("RCall"), K::TopLevel,
      {key("callId"), requiredText("id"), requiredText("typeName"), requiredText("status"), requiredText("direction"),
       requiredFlag("isRecorded"), real("duration"), time("createdAt"), props::text("callerPhoneNumber"),
       props::text("calleePhoneNumber"), real("recordingDuration"), props::text("contactId"),
       props::text("contactName"), props::text("transcribedText"), props::text("userId"), props::text("answeredAt"),
       props::text("callerName"), props::text("calleeName"), props::text("queueName"), props::text("interactionId"),
       props::text("deviceType"), props::text("phoneType"), props::text("categoryId"), props::text("category")});
  return s;
}

RCall::RCall(const QString& callId, const QString& id, const QString& typeName, const QString& status,
             const QString& direction, bool isRecorded, std::optional<core::DateTime> createdAt, const Fields& f)
    : Record(schema()) {
  object_.set(u"callId", callId);
  object_.set(u"id", id);
  object_.set(u"typeName", typeName);
  object_.set(u"status", status);
  object_.set(u"direction", direction);
  object_.set(u"isRecorded", isRecorded);
  object_.set(u"duration", f.duration);
  object_.set(u"createdAt", createdAt);
  object_.set(u"callerPhoneNumber", f.callerPhoneNumber);
  object_.set(u"calleePhoneNumber", f.calleePhoneNumber);
  object_.set(u"recordingDuration", f.recordingDuration);
  object_.set(u"contactId", f.contactId);
  object_.set(u"contactName", f.contactName);
  object_.set(u"transcribedText", f.transcribedText);
  object_.set(u"userId", f.userId);
  object_.set(u"answeredAt", f.answeredAt);
  object_.set(u"callerName", f.callerName);
  object_.set(u"calleeName", f.calleeName);
  object_.set(u"queueName", f.queueName);
  object_.set(u"interactionId", f.interactionId);
  object_.set(u"deviceType", f.deviceType);
  object_.set(u"phoneType", f.phoneType);
  object_.set(u"categoryId", f.categoryId);
  object_.set(u"category", f.category);
}

RCall RCall::fromEJson(const Json& j) {
  return RCall(readEJson(schema(), j, CallStorage::findClass, {"createdAt"}));
}

entities::Call RCall::toEntity() const {
  entities::Call c;
  c.callId = callId();
  c.id = id();
  c.typeName = typeName();
  c.status = status();
  c.direction = direction();
  c.isRecorded = isRecorded();
  if (const auto d = duration()) c.duration = entities::Number(*d);
  c.createdAt = createdAt();
  c.callerPhoneNumber = callerPhoneNumber();
  c.calleePhoneNumber = calleePhoneNumber();
  c.userId = userId();
  c.recordingDuration = recordingDuration();
  c.transcribedText = transcribedText();
  c.answeredAt = answeredAt();
  c.callerName = callerName();
  c.calleeName = calleeName();
  c.contactId = contactId();
  c.contactName = contactName();
  if (c.contactId && c.contactName) c.contactMapping = queue_call::ContactMapping{c.contactId, c.contactName};
  c.queueName = queueName();
  c.interactionId = interactionId();
  c.deviceType = deviceType();
  c.phoneType = phoneType();
  c.categoryId = categoryId();
  c.category = category();
  return c;
}

}  // namespace app_storage
