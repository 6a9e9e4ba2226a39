#include "app_storage/realm_storage/voicemails/models/r_voicemail.h"

#include "app_storage/realm_storage/voicemails/voicemail_storage.h"

namespace app_storage {

using object_db::ClassSchema;
using K = ClassSchema::Kind;

const ClassSchema& RVoicemail::schema() {
  using namespace props;
  static const ClassSchema s(
      QStringLiteral("RVoicemail"), K::TopLevel,
      {key("id"), requiredText("userId"), requiredText("customerId"), flag("isRead"), flag("isDeleted"),
       props::text("callerId"), props::text("callerIdName"), props::text("number"), props::text("numberName"),
       integer("emailSent"), integer("emailError"), props::text("accessKey"), props::text("storageId"),
       flag("transcribed"), integer("fileSize"), requiredInteger("duration"), props::text("transcribedText"),
       requiredTime("createdAt"), requiredTime("updatedAt"), props::text("contactId"), props::text("contactName")});
  return s;
}

RVoicemail::RVoicemail(const QString& id, const QString& userId, const QString& customerId, qint64 duration,
                       const core::DateTime& createdAt, const core::DateTime& updatedAt, const Fields& f)
    : Record(schema()) {
  object_.set(u"id", id);
  object_.set(u"userId", userId);
  object_.set(u"customerId", customerId);
  object_.set(u"duration", duration);
  object_.set(u"createdAt", createdAt);
  object_.set(u"updatedAt", updatedAt);
  setIsRead(f.isRead);
  setIsDeleted(f.isDeleted);
  setCallerId(f.callerId);
  setCallerIdName(f.callerIdName);
  setNumber(f.number);
  setNumberName(f.numberName);
  setEmailSent(f.emailSent);
  setEmailError(f.emailError);
  setAccessKey(f.accessKey);
  setStorageId(f.storageId);
  setTranscribed(f.transcribed);
  setFileSize(f.fileSize);
  setTranscribedText(f.transcribedText);
  setContactId(f.contactId);
  setContactName(f.contactName);
}

RVoicemail RVoicemail::fromEJson(const Json& j) {
  return RVoicemail(readEJson(schema(), j, VoicemailStorage::findClass));
}

entities::Voicemail RVoicemail::toEntity() const {
  entities::Voicemail v;
  v.id = id();
  v.userId = userId();
  v.customerId = customerId();
  v.isRead = isRead().value_or(false);
  v.isDeleted = isDeleted().value_or(false);
  v.callerId = callerId();
  v.callerIdName = callerIdName();
  v.number = number();
  v.numberName = numberName();
  v.emailSent = emailSent();
  v.emailError = emailError();
  v.accessKey = accessKey();
  v.storageId = storageId();
  v.transcribed = transcribed();
  v.fileSize = fileSize();
  v.duration = duration();
  v.transcribedText = transcribedText();
  v.createdAt = createdAt();
  v.updatedAt = updatedAt();
  const auto cid = contactId();
  const auto cname = contactName();
  if (cid && cname) v.contactMapping = contact_mapping::ContactMapping{cid, cname};
  return v;
}

const ClassSchema& RContactMapping::schema() {
  static const ClassSchema s(QStringLiteral("RContactMapping"), K::TopLevel,
                             {props::text("contactId"), props::text("contactName")});
  return s;
}

RContactMapping::RContactMapping(std::optional<QString> contactId, std::optional<QString> contactName)
    : Record(schema()) {
  object_.set(u"contactId", contactId);
  object_.set(u"contactName", contactName);
}

}  // namespace app_storage
