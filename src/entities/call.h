#pragma once
// One call as the call history, the call details and the local database see it. A
// plain value: built once by its producers (report rows, pushed call events, live-feed
// entries, stored records, the call state machine), changed only through copyWith.
// Not to be confused with sip::Call, the live call of the call manager.

#include "core/json.h"
#include "core/time/date_time.h"
#include "entities/declared_entity.h"
#include "entities/name_parts.h"
#include "entities/number.h"
#include "entities/queue_call_contact_mapping.h"

#include <QString>
#include <cstddef>
#include <optional>
#include <tuple>

namespace entities {

// A name pair of one party of a call.
struct CallUser {
  std::optional<QString> id;
  std::optional<QString> firstName;
  std::optional<QString> lastName;
  std::optional<QString> extension;

  // First name, a blank and last name, trimmed.
  QString fullName() const;
};

// The 54 keys in field order, every key present, absent values as null; equality and
// the hash compare every field but the live-call flags. The fields copied between the
// call's forms (see copyCallFields) are the ALWAYS rows: the others' forms differ.
// createdAt is when the call started; absent only for a report row whose time is
// missing or unreadable: such a call keeps no invented time.
#define KQ_CALL_FIELDS(F) \
  F(ALWAYS, QString, callId) /* the empty text when the source has none */                                \
  F(ALWAYS, QString, id)                                                                                  \
  F(ALWAYS, QString, typeName) /* "ExternalCall", "InternalCall", "queueLogs" or the event's type name */ \
  F(ALWAYS, QString, status) /* "PENDING", "IN_PROGRESS", "COMPLETED", "MISSED", "Unknown" or empty */    \
  F(ALWAYS, std::optional<QString>, userId)                                                               \
  F(ALWAYS_OWN, bool, isRecorded)                                                                         \
  F(ALWAYS, QString, direction) /* "INBOUND", "OUTBOUND" or empty */                                      \
  F(ALWAYS_OWN, std::optional<Number>, duration)                                                          \
  F(ALWAYS, std::optional<double>, recordingDuration)                                                     \
  F(ALWAYS, std::optional<QString>, transcribedText)                                                      \
  F(ALWAYS_OWN, std::optional<core::DateTime>, createdAt) /* absent: see above */                         \
  F(ALWAYS, std::optional<QString>, answeredAt) /* date-time text in its producer's form */               \
  F(ALWAYS_OWN, std::optional<queue_call::ContactMapping>, contactMapping)                                \
  F(ALWAYS_OWN, std::optional<QString>, contactId)                                                        \
  F(ALWAYS_OWN, std::optional<QString>, contactName)                                                      \
  F(ALWAYS, std::optional<QString>, callerPhoneNumber)                                                    \
  F(ALWAYS_OWN, std::optional<QString>, callerExtension) /* no producer sets it */                        \
  F(ALWAYS_OWN, std::optional<QString>, callerFirstName)                                                  \
  F(ALWAYS_OWN, std::optional<QString>, callerLastName)                                                   \
  F(ALWAYS_OWN, std::optional<QString>, callUserName)                                                     \
  F(ALWAYS_OWN, std::optional<QString>, callUserId)                                                       \
  F(ALWAYS_OWN, std::optional<QString>, callUserFirstName)                                                \
  F(ALWAYS_OWN, std::optional<QString>, callUserLastName)                                                 \
  F(ALWAYS_OWN, std::optional<QString>, callUserExtension)                                                \
  F(ALWAYS, std::optional<QString>, callerName)                                                           \
  F(ALWAYS, std::optional<QString>, calleePhoneNumber)                                                    \
  F(ALWAYS, std::optional<QString>, calleeName)                                                           \
  F(ALWAYS_OWN, std::optional<QString>, calleeFirstName)                                                  \
  F(ALWAYS_OWN, std::optional<QString>, calleeLastName)                                                   \
  F(ALWAYS_OWN, std::optional<QString>, caleeExtension) /* no producer sets it; the key is spelt so */    \
  F(ALWAYS, std::optional<QString>, queueName)                                                            \
  F(ALWAYS_OWN, std::optional<QString>, queueNumber)                                                      \
  F(ALWAYS, std::optional<QString>, interactionId) /* non-empty for a queue call */                       \
  F(ALWAYS, std::optional<QString>, deviceType)                                                           \
  F(ALWAYS, std::optional<QString>, phoneType)                                                            \
  /* The voicemail-information fields: only voicemailInfoDuration has a producer. */                      \
  F(ALWAYS_OWN, std::optional<QString>, voicemailInfoVoicemailMessageId)                                  \
  F(ALWAYS_OWN, std::optional<QString>, voicemailInfoStorageId)                                           \
  F(ALWAYS_OWN, std::optional<QString>, voicemailInfoCallbackNumber)                                      \
  F(ALWAYS_OWN, std::optional<QString>, voicemailInfoCallerName)                                          \
  F(ALWAYS_OWN, std::optional<QString>, voicemailInfoCallerNumber)                                        \
  F(ALWAYS_OWN, std::optional<QString>, voicemailInfoDuration)                                            \
  F(ALWAYS_OWN, std::optional<QString>, voicemailInfoTranscription)                                       \
  F(NULL_OWN, std::optional<core::DateTime>, voicemailInfoCreatedAt)                                      \
  F(ALWAYS_OWN, std::optional<QString>, vmRecordingUrl)                                                   \
  F(ALWAYS_OWN, std::optional<QString>, vmTranscriptions)                                                 \
  F(ALWAYS, std::optional<QString>, categoryId)                                                           \
  F(ALWAYS, std::optional<QString>, category)                                                             \
  F(ALWAYS_OWN, std::optional<QString>, createdAtId) /* key of the stored queue call, for queue rows */   \
  /* Live-call flags; nothing changes them and they take no part in equality. */                          \
  F(LOCAL, bool, isSpeakerEnabled)                                                                        \
  F(LOCAL, bool, isSpeakerFromApp)                                                                        \
  F(LOCAL, bool, isCallConfirmed)                                                                         \
  F(LOCAL, bool, hasPendingMuteToggle)                                                                    \
  F(LOCAL, bool, pendingMuteValue)                                                                        \
  F(LOCAL, bool, callIsMuted)
struct Call {
  KQ_ENTITY_MEMBERS(KQ_CALL_FIELDS)

  // Each given value replaces its field; an absent one keeps the current value. The
  // fields that no producer sets come out absent and the flags false.
  struct Changes {
    std::optional<QString> answeredAt = {};
    std::optional<core::DateTime> createdAt = {};
    std::optional<Number> duration = {};
    std::optional<QString> status = {};
    std::optional<QString> vmTranscriptions = {};
  };
  Call copyWith(const Changes& changes) const;

  Json toJson() const;
  QString toString() const;

  bool isMissed() const { return status == u"MISSED"; }
  bool isInbound() const { return direction == u"INBOUND"; }
  bool isOutbound() const { return direction == u"OUTBOUND"; }
  bool isInternalCall() const { return typeName == u"InternalCall"; }
  bool isExternalCall() const { return typeName == u"ExternalCall"; }
  bool isQueueCall() const { return interactionId && !interactionId->isEmpty(); }
  bool isInProgress() const { return status == u"IN_PROGRESS"; }
  bool isCompleted() const { return status == u"COMPLETED"; }
  // A Polycom or Yealink desk phone took the call.
  bool isDeviceTypeDeskPhone() const;

  CallUser user() const;
  CallUser callee() const;
  std::optional<QString> callerInitials() const;
  std::optional<QString> calleeInitials() const;
  std::optional<QString> callUserInitials() const;

  // The linked contact's name; a one-word name is that word, no name "Unknown".
  NameParts getContactName() const;
  // The callee's name for a call with a direction, else the caller's.
  NameParts parseTeammateName() const;

  // Whole seconds for display, rounded to the nearest second; absent without a value.
  std::optional<qint64> durationSeconds() const;
  std::optional<qint64> recordingDurationSeconds() const;

  // The values that equality compares and the hash covers, in order.
  KQ_ENTITY_PROPS(KQ_CALL_FIELDS)
  friend bool operator==(const Call& a, const Call& b) { return a.props() == b.props(); }
  std::size_t hash() const;
};

// The initials of a name pair: absent without a first name, else its first
// character upper-cased and that of the last name when there is one.
std::optional<QString> nameInitials(const std::optional<QString>& firstName, const std::optional<QString>& lastName);

}  // namespace entities

template <>
struct std::hash<entities::Call> {
  std::size_t operator()(const entities::Call& c) const { return c.hash(); }
};
