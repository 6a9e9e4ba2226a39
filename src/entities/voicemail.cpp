#include "entities/voicemail.h"

#include "entities/json_write.h"

namespace entities {

Json Voicemail::toJson() const {
  using namespace json;
  Json o = Json::object();
  put(o, "id", json::text(id));
  put(o, "userId", json::text(userId));
  put(o, "customerId", json::text(customerId));
  put(o, "isRead", isRead);
  put(o, "isDeleted", isDeleted);
  put(o, "callerId", json::text(callerId));
  put(o, "callerIdName", json::text(callerIdName));
  put(o, "number", json::text(number));
  put(o, "numberName", json::text(numberName));
  put(o, "emailSent", plain(emailSent));
  put(o, "emailError", plain(emailError));
  put(o, "accessKey", json::text(accessKey));
  put(o, "storageId", json::text(storageId));
  put(o, "transcribed", plain(transcribed));
  put(o, "fileSize", plain(fileSize));
  put(o, "duration", duration);
  put(o, "transcribedText", json::text(transcribedText));
  put(o, "enabled", enabled.value_or(Json()));
  put(o, "text", text.value_or(Json()));
  put(o, "type", type.value_or(Json()));
  put(o, "audioLink", audioLink.value_or(Json()));
  put(o, "voicemailToEmailAble", voicemailToEmailAble.value_or(Json()));
  put(o, "createdAt", time(createdAt));
  put(o, "updatedAt", time(updatedAt));
  put(o, "contactMapping", contactMapping ? contactMapping->toJson() : Json());
  return o;
}

NameParts Voicemail::getContactName() const {
  return splitDisplayName(contactMapping ? contactMapping->contactName : std::nullopt);
}

QString VoicemailSyncResult::toString() const {
  return QStringLiteral("VoicemailSyncResult(voicemails: ") + QString::number(voicemails.size()) +
         QStringLiteral(", nextCursor: ") + nextCursor.value_or(QStringLiteral("null")) + QStringLiteral(", hasMore: ") +
         (hasMore ? QStringLiteral("true") : QStringLiteral("false")) + u')';
}

}  // namespace entities
