#include "entities/call.h"

#include "entities/json_write.h"
#include "entities/value_hash.h"

namespace entities {

namespace {

QString orNull(const std::optional<QString>& s) { return s.value_or(QStringLiteral("null")); }

}  // namespace

QString CallUser::fullName() const {
  return (firstName.value_or(QString()) + u' ' + lastName.value_or(QString())).trimmed();
}

std::optional<QString> nameInitials(const std::optional<QString>& firstName, const std::optional<QString>& lastName) {
  if (!firstName || firstName->isEmpty()) return std::nullopt;
  QString out = firstName->left(1).toUpper();
  if (lastName && !lastName->isEmpty()) out += lastName->left(1).toUpper();
  return out;
}

Call Call::copyWith(const Changes& changes) const {
  Call out = *this;
  if (changes.answeredAt) out.answeredAt = changes.answeredAt;
  if (changes.createdAt) out.createdAt = changes.createdAt;
  if (changes.duration) out.duration = changes.duration;
  if (changes.status) out.status = *changes.status;
  if (changes.vmTranscriptions) out.vmTranscriptions = changes.vmTranscriptions;
  out.callerExtension.reset();
  out.caleeExtension.reset();
  out.voicemailInfoVoicemailMessageId.reset();
  out.voicemailInfoStorageId.reset();
  out.voicemailInfoCallbackNumber.reset();
  out.voicemailInfoCallerName.reset();
  out.voicemailInfoCallerNumber.reset();
  out.voicemailInfoTranscription.reset();
  out.voicemailInfoCreatedAt.reset();
  out.isSpeakerEnabled = out.isSpeakerFromApp = out.isCallConfirmed = false;
  out.hasPendingMuteToggle = out.pendingMuteValue = out.callIsMuted = false;
  return out;
}

Json Call::toJson() const {
  using namespace entities::json;
  Json o = Json::object();
  put(o, "callId", text(callId));
  put(o, "id", text(id));
  put(o, "typeName", text(typeName));
  put(o, "status", text(status));
  put(o, "userId", text(userId));
  put(o, "isRecorded", isRecorded);
  put(o, "direction", text(direction));
  put(o, "duration", entities::toJson(duration));
  put(o, "recordingDuration", plain(recordingDuration));
  put(o, "transcribedText", text(transcribedText));
  put(o, "createdAt", time(createdAt));
  put(o, "answeredAt", text(answeredAt));
  put(o, "contactMapping", contactMapping ? contactMapping->toJson() : Json());
  put(o, "contactId", text(contactId));
  put(o, "contactName", text(contactName));
  put(o, "callerPhoneNumber", text(callerPhoneNumber));
  put(o, "callerExtension", text(callerExtension));
  put(o, "callerFirstName", text(callerFirstName));
  put(o, "callerLastName", text(callerLastName));
  put(o, "callUserName", text(callUserName));
  put(o, "callUserId", text(callUserId));
  put(o, "callUserFirstName", text(callUserFirstName));
  put(o, "callUserLastName", text(callUserLastName));
  put(o, "callUserExtension", text(callUserExtension));
  put(o, "callerName", text(callerName));
  put(o, "calleePhoneNumber", text(calleePhoneNumber));
  put(o, "calleeName", text(calleeName));
  put(o, "calleeFirstName", text(calleeFirstName));
  put(o, "calleeLastName", text(calleeLastName));
  put(o, "caleeExtension", text(caleeExtension));
  put(o, "queueName", text(queueName));
  put(o, "queueNumber", text(queueNumber));
  put(o, "interactionId", text(interactionId));
  put(o, "deviceType", text(deviceType));
  put(o, "phoneType", text(phoneType));
  put(o, "voicemailInfoVoicemailMessageId", text(voicemailInfoVoicemailMessageId));
  put(o, "voicemailInfoStorageId", text(voicemailInfoStorageId));
  put(o, "voicemailInfoCallbackNumber", text(voicemailInfoCallbackNumber));
  put(o, "voicemailInfoCallerName", text(voicemailInfoCallerName));
  put(o, "voicemailInfoCallerNumber", text(voicemailInfoCallerNumber));
  put(o, "voicemailInfoDuration", text(voicemailInfoDuration));
  put(o, "voicemailInfoTranscription", text(voicemailInfoTranscription));
  put(o, "voicemailInfoCreatedAt", Json());
  put(o, "vmRecordingUrl", text(vmRecordingUrl));
  put(o, "vmTranscriptions", text(vmTranscriptions));
  put(o, "categoryId", text(categoryId));
  put(o, "category", text(category));
  put(o, "createdAtId", text(createdAtId));
  put(o, "isSpeakerEnabled", isSpeakerEnabled);
  put(o, "isSpeakerFromApp", isSpeakerFromApp);
  put(o, "isCallConfirmed", isCallConfirmed);
  put(o, "hasPendingMuteToggle", hasPendingMuteToggle);
  put(o, "pendingMuteValue", pendingMuteValue);
  put(o, "callIsMuted", callIsMuted);
  return o;
}

QString Call::toString() const {
  QString s = QStringLiteral("Call{id: ") + id + QStringLiteral(", callId: ") + callId +
              QStringLiteral(", status: ") + status + QStringLiteral(", direction: ") + direction;
  if (callerFirstName) {
    s += QStringLiteral(", caller: ") + *callerFirstName + u' ' + callerLastName.value_or(QString()) +
         QStringLiteral(" (") + orNull(callerInitials()) + u')';
  }
  if (calleeFirstName) {
    s += QStringLiteral(", callee: ") + *calleeFirstName + u' ' + calleeLastName.value_or(QString()) +
         QStringLiteral(" (") + orNull(calleeInitials()) + u')';
  }
  if (callUserName) {
    s += QStringLiteral(", callUser: ") + orNull(callUserFirstName) + u' ' + callUserLastName.value_or(QString()) +
         QStringLiteral(" (") + orNull(callUserInitials()) + u')';
  }
  s += QStringLiteral(", callerPhone: ") + orNull(callerPhoneNumber) + QStringLiteral(", calleePhone: ") +
       orNull(calleePhoneNumber) + u'}';
  return s;
}

bool Call::isDeviceTypeDeskPhone() const {
  const QString device = deviceType.value_or(QString()).toLower();
  const QString phone = phoneType.value_or(QString()).toLower();
  const bool deskPhoneMaker = phoneType && (phone == u"polycom" || phone == u"yealink");
  if (deviceType && device == u"softphone") return deskPhoneMaker;
  if (deviceType && device == u"deskphone" && direction == u"OUTBOUND") return true;
  return deskPhoneMaker;
}

CallUser Call::user() const { return {std::nullopt, callUserFirstName, callUserLastName, callUserExtension}; }

CallUser Call::callee() const { return {std::nullopt, calleeFirstName, calleeLastName, std::nullopt}; }

std::optional<QString> Call::callerInitials() const { return nameInitials(callerFirstName, callerLastName); }
std::optional<QString> Call::calleeInitials() const { return nameInitials(calleeFirstName, calleeLastName); }
std::optional<QString> Call::callUserInitials() const { return nameInitials(callUserFirstName, callUserLastName); }

NameParts Call::getContactName() const {
  return splitDisplayName(contactMapping ? contactMapping->contactName : std::nullopt);
}

NameParts Call::parseTeammateName() const {
  const bool withDirection = direction == u"INBOUND" || direction == u"OUTBOUND";
  return splitDisplayName(withDirection ? calleeName : callerName);
}

std::optional<qint64> Call::durationSeconds() const {
  if (!duration) return std::nullopt;
  return duration->roundedWhole();
}

std::optional<qint64> Call::recordingDurationSeconds() const {
  if (!recordingDuration) return std::nullopt;
  return Number(*recordingDuration).roundedWhole();
}

std::size_t Call::hash() const { return hashing::tupleHash(props()); }

}  // namespace entities
