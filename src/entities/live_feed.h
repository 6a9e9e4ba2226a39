#pragma once
// A call waiting ("PENDING") or in progress as the live feed shows it. The "caller"
// fields are the left-hand party of a card and the "callee" fields the right-hand one;
// which real party each holds depends on where the entry was made (a live-calls page,
// a pushed call event or a pushed desk-phone call event).

#include "core/time/date_time.h"
#include "entities/declared_entity.h"

#include <QString>
#include <cstddef>
#include <optional>
#include <tuple>
#include <vector>

namespace entities {

// The monitor/whisper/barge leg data of a call; mode and action by their names.
#define KQ_MONITOR_WHISPER_BARGE_FIELDS(F) \
  F(ALWAYS, std::optional<QString>, managerId)                                \
  F(ALWAYS, std::optional<QString>, userId)                                   \
  F(ALWAYS, std::optional<QString>, destCallId)                               \
  F(ALWAYS, std::optional<QString>, customerId)                               \
  F(ALWAYS, std::optional<QString>, mode) /* "MONITOR", "WHISPER", "BARGE" */ \
  F(ALWAYS, std::optional<QString>, action) /* "HANGUP", "INIT", "MODIFY" */
struct MonitorWhisperBarge {
  KQ_ENTITY_MEMBERS(KQ_MONITOR_WHISPER_BARGE_FIELDS)

  KQ_ENTITY_PROPS(KQ_MONITOR_WHISPER_BARGE_FIELDS)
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

// Every field is compared.
#define KQ_LIVE_FEED_FIELDS(F) \
  F(ALWAYS, QString, id)                                                                                         \
  F(ALWAYS, QString, callId)                                                                                     \
  F(ALWAYS, QString, typeName) /* the call's schema type name */                                                 \
  F(ALWAYS, QString, status) /* "PENDING", "IN_PROGRESS", "COMPLETED", "MISSED" */                               \
  F(ALWAYS, bool, recorded)                                                                                      \
  F(ALWAYS, QString, direction) /* "INBOUND", "OUTBOUND" or empty */                                             \
  F(ALWAYS, std::optional<qint64>, duration) /* whole seconds */                                                 \
  F(ALWAYS, core::DateTime, createdAt)                                                                           \
  F(ALWAYS, QString, callerPhoneNumber)                                                                          \
  F(ALWAYS, QString, calleePhoneNumber)                                                                          \
  F(ALWAYS, std::optional<QString>, userId)                                                                      \
  F(ALWAYS, std::optional<QString>, userRole) /* "ADMIN", "SUPERVISOR", "AGENT"; empty or absent when unknown */ \
  F(ALWAYS, std::optional<double>, recordingDuration)                                                            \
  F(ALWAYS, std::optional<QString>, transcribedText)                                                             \
  F(ALWAYS, std::optional<core::DateTime>, answeredAt)                                                           \
  F(ALWAYS, std::optional<QString>, callerName)                                                                  \
  F(ALWAYS, std::optional<QString>, calleeName)                                                                  \
  F(ALWAYS, std::optional<QString>, queueName)                                                                   \
  F(ALWAYS, std::optional<QString>, queueNumber)                                                                 \
  F(ALWAYS, std::optional<QString>, interactionId) /* non-empty exactly for queue calls */                       \
  F(ALWAYS, std::optional<QString>, deviceType)                                                                  \
  F(ALWAYS, std::optional<QString>, phoneType)                                                                   \
  F(ALWAYS, std::optional<QString>, contactId)                                                                   \
  F(ALWAYS, std::optional<QString>, contactName)                                                                 \
  F(ALWAYS, std::optional<MonitorWhisperBarge>, monitorWhisperBarge)                                             \
  F(ALWAYS, std::optional<QString>, teamId)                                                                      \
  F(ALWAYS, std::optional<QString>, campaignName)                                                                \
  F(ALWAYS, std::optional<QString>, campaignId)                                                                  \
  F(ALWAYS, std::optional<QString>, campaignCallOutcome)                                                         \
  F(ALWAYS, std::optional<QString>, callType)                                                                    \
  /* For a queue call, the number a monitor, whisper or barge request presents as caller id. */                  \
  F(ALWAYS, std::optional<QString>, queueCallerIdNumber)                                                         \
  F(ALWAYS, std::optional<QString>, accessType) /* "DEFAULT", "SELF", "SELECTED_USERS" */                        \
  F(ALWAYS, std::optional<std::vector<std::optional<QString>>>, selectedUsers)                                   \
  F(ALWAYS, std::optional<QString>, teamSupervisor)
struct LiveFeed {
  KQ_ENTITY_MEMBERS(KQ_LIVE_FEED_FIELDS)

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

  KQ_ENTITY_PROPS(KQ_LIVE_FEED_FIELDS)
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
