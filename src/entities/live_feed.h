#pragma once
// A call waiting ("PENDING") or in progress as the live feed shows it. The "caller"
// fields are the left-hand party of a card and the "callee" fields the right-hand one;
// which real party each holds depends on where the entry was made (a live-calls page,
// a pushed call event or a pushed desk-phone call event).

#include "core/time/date_time.h"

#include <QString>
#include <cstddef>
#include <optional>
#include <tuple>
#include <vector>

namespace entities {

// The monitor/whisper/barge leg data of a call; mode and action by their names.
struct MonitorWhisperBarge {
  std::optional<QString> managerId{};
  std::optional<QString> userId{};
  std::optional<QString> destCallId{};
  std::optional<QString> customerId{};
  std::optional<QString> mode{};    // "MONITOR", "WHISPER", "BARGE"
  std::optional<QString> action{};  // "HANGUP", "INIT", "MODIFY"

  auto props() const { return std::tie(managerId, userId, destCallId, customerId, mode, action); }
  friend bool operator==(const MonitorWhisperBarge& a, const MonitorWhisperBarge& b) { return a.props() == b.props(); }
  std::size_t hash() const;
};

// The fields copyWith may replace; a field left out keeps its value.
struct LiveFeedChanges {
  std::optional<core::DateTime> answeredAt{};
  std::optional<QString> callerName{};
  std::optional<QString> callerPhoneNumber{};
  std::optional<QString> contactId{};
  std::optional<qint64> duration{};
  std::optional<QString> status{};
  std::optional<QString> userId{};
  std::optional<QString> userRole{};
};

struct LiveFeed {
  QString id;
  QString callId;
  QString typeName;  // the call's schema type name
  QString status;    // "PENDING", "IN_PROGRESS", "COMPLETED", "MISSED"
  bool recorded = false;
  QString direction;               // "INBOUND", "OUTBOUND" or empty
  std::optional<qint64> duration;  // whole seconds
  core::DateTime createdAt;
  QString callerPhoneNumber;
  QString calleePhoneNumber;
  std::optional<QString> userId;
  std::optional<QString> userRole;  // "ADMIN", "SUPERVISOR", "AGENT"; empty or absent when unknown
  std::optional<double> recordingDuration;
  std::optional<QString> transcribedText;
  std::optional<core::DateTime> answeredAt;
  std::optional<QString> callerName;
  std::optional<QString> calleeName;
  std::optional<QString> queueName;
  std::optional<QString> queueNumber;
  std::optional<QString> interactionId;  // non-empty exactly for queue calls
  std::optional<QString> deviceType;
  std::optional<QString> phoneType;
  std::optional<QString> contactId;
  std::optional<QString> contactName;
  std::optional<MonitorWhisperBarge> monitorWhisperBarge;
  std::optional<QString> teamId;
  std::optional<QString> campaignName;
  std::optional<QString> campaignId;
  std::optional<QString> campaignCallOutcome;
  std::optional<QString> callType;
  // For a queue call, the number a monitor, whisper or barge request presents as caller id.
  std::optional<QString> queueCallerIdNumber;
  std::optional<QString> accessType;  // "DEFAULT", "SELF", "SELECTED_USERS"
  std::optional<std::vector<std::optional<QString>>> selectedUsers;
  std::optional<QString> teamSupervisor;

  bool isPending() const { return status == u"PENDING"; }
  bool isInProgress() const { return status == u"IN_PROGRESS"; }
  bool isCompleted() const { return status == u"COMPLETED"; }
  bool isMissed() const { return status == u"MISSED"; }
  bool isOutbound() const { return direction == u"OUTBOUND"; }
  bool isQueueCall() const { return interactionId && !interactionId->isEmpty(); }
  bool isInternalCall() const { return typeName == u"internal" || typeName == u"InternalCall"; }
  bool isAdmin() const { return userRole == QStringLiteral("ADMIN"); }
  bool isSupervisor() const { return userRole == QStringLiteral("SUPERVISOR"); }
  bool isAgent() const { return userRole == QStringLiteral("AGENT"); }
  bool isC2COriginSoftPhone() const { return deviceType && deviceType->toLower() == u"softphone"; }
  bool isDeviceTypeDeskPhone() const;
  QString callerInitials() const;
  QString calleeInitials() const;

  LiveFeed copyWith(const LiveFeedChanges& c) const;

  auto props() const {
    return std::tie(id, callId, typeName, status, recorded, direction, duration, createdAt, callerPhoneNumber,
                    calleePhoneNumber, userId, userRole, recordingDuration, transcribedText, answeredAt, callerName,
                    calleeName, queueName, queueNumber, interactionId, deviceType, phoneType, contactId, contactName,
                    monitorWhisperBarge, teamId, campaignName, campaignId, campaignCallOutcome, callType,
                    queueCallerIdNumber, accessType, selectedUsers, teamSupervisor);
  }
  static constexpr int kFieldCount = 34;
  friend bool operator==(const LiveFeed& a, const LiveFeed& b) { return a.props() == b.props(); }
  std::size_t hash() const;
};

// Initials of a card's party: "U" for the empty name, "N/A" for a number ("+" or
// "Ext:" anywhere), else the first letters of the first two words, upper-cased.
QString formatCallerShortName(const QString& name);
QString formatCalleeShortName(const QString& name);

}  // namespace entities

template <>
struct std::hash<entities::LiveFeed> {
  std::size_t operator()(const entities::LiveFeed& f) const { return f.hash(); }
};
