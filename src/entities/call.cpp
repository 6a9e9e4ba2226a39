/*
 * Derives copies, display names, initials, durations and a text form from a call's stored fields.
 * Nothing derived is cached; each method works it out anew from the fields, so the results follow
 * whatever copyWith put there. The three initials methods share nameInitials, and toString prints
 * their results. The contact and teammate names both go through splitDisplayName and differ in
 * which field they feed it.
 */
#include "entities/call.h"

#include "entities/value_hash.h"

namespace entities {

namespace {

// Stands in for an absent value in toString; a present but empty text stays empty.
QString orNull(const std::optional<QString>& s) { return s.value_or(QStringLiteral("null")); }

}  // namespace

QString CallUser::fullName() const {
  // Trimming drops the joining blank when one part is missing: no first name and "Lee" gives
  // "Lee", and two absent names give the empty text.
  return (firstName.value_or(QString()) + u' ' + lastName.value_or(QString())).trimmed();
}

std::optional<QString> nameInitials(const std::optional<QString>& firstName, const std::optional<QString>& lastName) {
  // An empty first name counts as absent, even with a last name: "" and "Lee" give no initials,
  // while "ann" and "lee" give "AL".
  if (!firstName || firstName->isEmpty()) return std::nullopt;
  QString out = firstName->left(1).toUpper();
  if (lastName && !lastName->isEmpty()) out += lastName->left(1).toUpper();
  return out;
}

// Since an absent change means "keep", no field can be cleared through Changes: passing just a
// status leaves answeredAt as it was.
Call Call::copyWith(const Changes& changes) const {
  Call out = *this;
  if (changes.answeredAt) out.answeredAt = changes.answeredAt;
  if (changes.createdAt) out.createdAt = changes.createdAt;
  if (changes.duration) out.duration = changes.duration;
  if (changes.status) out.status = *changes.status;
  if (changes.vmTranscriptions) out.vmTranscriptions = changes.vmTranscriptions;
  // These resets run on every copy, even with empty Changes. voicemailInfoDuration is left out on
  // purpose of this group, because it does have a producer and must survive.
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

KQ_ENTITY_TO_JSON(Call, KQ_CALL_FIELDS)

QString Call::toString() const {
  QString s = QStringLiteral("Call{id: ") + id + QStringLiteral(", callId: ") + callId +
              QStringLiteral(", status: ") + status + QStringLiteral(", direction: ") + direction;
  // The whole caller part hangs on the first name: a caller known by last name alone is not
  // printed. The callee part works the same way.
  if (callerFirstName) {
    s += QStringLiteral(", caller: ") + *callerFirstName + u' ' + callerLastName.value_or(QString()) +
         QStringLiteral(" (") + orNull(callerInitials()) + u')';
  }
  if (calleeFirstName) {
    s += QStringLiteral(", callee: ") + *calleeFirstName + u' ' + calleeLastName.value_or(QString()) +
         QStringLiteral(" (") + orNull(calleeInitials()) + u')';
  }
  // Here the condition is callUserName while the printed parts are the separate first and last
  // names, so with both of those absent the text reads "callUser: null  (null)".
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
  // The comparison is on lower-cased text, so "Yealink" matches. This result decides even for a
  // softphone device: "SOFTPHONE" with phone type "Polycom" gives true.
  const bool deskPhoneMaker = phoneType && (phone == u"polycom" || phone == u"yealink");
  if (deviceType && device == u"softphone") return deskPhoneMaker;
  // An outbound call from a "DESKPHONE" device counts whatever the phone type; an inbound one
  // still needs a matching phone type.
  if (deviceType && device == u"deskphone" && direction == u"OUTBOUND") return true;
  return deskPhoneMaker;
}

// The values are matched to CallUser's members by position, so swapping two of them would still
// compile. The id is left unset; callUserId has to be read from the call.
CallUser Call::user() const { return {std::nullopt, callUserFirstName, callUserLastName, callUserExtension}; }

CallUser Call::callee() const { return {std::nullopt, calleeFirstName, calleeLastName, std::nullopt}; }

std::optional<QString> Call::callerInitials() const { return nameInitials(callerFirstName, callerLastName); }
std::optional<QString> Call::calleeInitials() const { return nameInitials(calleeFirstName, calleeLastName); }
std::optional<QString> Call::callUserInitials() const { return nameInitials(callUserFirstName, callUserLastName); }

NameParts Call::getContactName() const {
  // Uses the name inside contactMapping, not the call's own contactName field.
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
  // Wrapping the plain double in Number gives it the same rounding as durationSeconds.
  return Number(*recordingDuration).roundedWhole();
}

std::size_t Call::hash() const { return hashing::tupleHash(props()); }

}  // namespace entities
