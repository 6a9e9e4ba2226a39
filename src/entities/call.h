#pragma once
// One call as the call history, the call details and the local database see it. A
// plain value: built once by its producers (report rows, pushed call events, live-feed
// entries, stored records, the call state machine), changed only through copyWith.
// Not to be confused with sip::Call, the live call of the call manager.

#include "core/json.h"
#include "core/time/date_time.h"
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

struct Call {
  QString callId;  // the empty text when the source has none
  QString id;
  QString typeName;  // "ExternalCall", "InternalCall", "queueLogs" or the event's type name
  QString status;    // "PENDING", "IN_PROGRESS", "COMPLETED", "MISSED", "Unknown" or empty
  std::optional<QString> userId;
  bool isRecorded = false;
  QString direction;  // "INBOUND", "OUTBOUND" or empty
  std::optional<Number> duration;
  std::optional<double> recordingDuration;
  std::optional<QString> transcribedText;
  // When the call started. Absent only for a report row whose time is missing or
  // unreadable: such a call keeps no invented time.
  std::optional<core::DateTime> createdAt;
  std::optional<QString> answeredAt;  // date-time text in its producer's form
  std::optional<queue_call::ContactMapping> contactMapping;
  std::optional<QString> contactId;
  std::optional<QString> contactName;
  std::optional<QString> callerPhoneNumber;
  std::optional<QString> callerExtension;  // no producer sets it
  std::optional<QString> callerFirstName;
  std::optional<QString> callerLastName;
  std::optional<QString> callUserName;
  std::optional<QString> callUserId;
  std::optional<QString> callUserFirstName;
  std::optional<QString> callUserLastName;
  std::optional<QString> callUserExtension;
  std::optional<QString> callerName;
  std::optional<QString> calleePhoneNumber;
  std::optional<QString> calleeName;
  std::optional<QString> calleeFirstName;
  std::optional<QString> calleeLastName;
  std::optional<QString> caleeExtension;  // no producer sets it; the key is spelt so
  std::optional<QString> queueName;
  std::optional<QString> queueNumber;
  std::optional<QString> interactionId;  // non-empty for a queue call
  std::optional<QString> deviceType;
  std::optional<QString> phoneType;
  // The voicemail-information fields: only voicemailInfoDuration has a producer.
  std::optional<QString> voicemailInfoVoicemailMessageId;
  std::optional<QString> voicemailInfoStorageId;
  std::optional<QString> voicemailInfoCallbackNumber;
  std::optional<QString> voicemailInfoCallerName;
  std::optional<QString> voicemailInfoCallerNumber;
  std::optional<QString> voicemailInfoDuration;
  std::optional<QString> voicemailInfoTranscription;
  std::optional<core::DateTime> voicemailInfoCreatedAt;
  std::optional<QString> vmRecordingUrl;
  std::optional<QString> vmTranscriptions;
  std::optional<QString> categoryId;
  std::optional<QString> category;
  std::optional<QString> createdAtId;  // key of the stored queue call, for queue rows
  // Live-call flags; nothing changes them and they take no part in equality.
  bool isSpeakerEnabled = false;
  bool isSpeakerFromApp = false;
  bool isCallConfirmed = false;
  bool hasPendingMuteToggle = false;
  bool pendingMuteValue = false;
  bool callIsMuted = false;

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

  // The 54 keys in field order, every key present; absent values as null.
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
  auto props() const {
    return std::tie(callId, id, typeName, status, isRecorded, direction, duration, createdAt, callerPhoneNumber,
                    calleePhoneNumber, contactMapping, contactId, contactName, userId, recordingDuration,
                    transcribedText, answeredAt, callerName, calleeName, callerFirstName, callerLastName,
                    calleeFirstName, calleeLastName, callerExtension, callUserName, callUserId, callUserFirstName,
                    callUserLastName, callUserExtension, caleeExtension, queueName, queueNumber, interactionId,
                    deviceType, phoneType, voicemailInfoVoicemailMessageId, voicemailInfoStorageId,
                    voicemailInfoCallbackNumber, voicemailInfoCallerName, voicemailInfoCallerNumber,
                    voicemailInfoDuration, voicemailInfoTranscription, voicemailInfoCreatedAt, vmRecordingUrl,
                    vmTranscriptions, categoryId, category, createdAtId);
  }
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
