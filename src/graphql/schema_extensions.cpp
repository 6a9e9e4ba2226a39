/*
 * Turns a pushed call event into a live-feed entry. The conversion reads the clock once, decides
 * which party number is caller and which is callee from the kind and direction of the call,
 * settles the access rule, and then fills the record. Missing texts become empty or stay unset,
 * depending on the field.
 */
#include "graphql/schema_extensions.h"

namespace graphql {
namespace {

// Gives an empty text for an absent member; a value the schema did not recognise is still present
// and gives "Unknown".
QString nameOrEmpty(const auto& member) {
  if (!member) return QString();
  const auto name = enumName(*member);
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// Keeps absence as nullopt, where nameOrEmpty alone would turn it into an empty text.
std::optional<QString> optionalName(const auto& member) {
  if (!member) return std::nullopt;
  return nameOrEmpty(member);
}

}  // namespace

entities::MonitorWhisperBarge toEntity(const MonitorWhisperBarge& m) {
  return entities::MonitorWhisperBarge{m.managerId, m.userId, m.destCallId, m.customerId, optionalName(m.mode),
                                       optionalName(m.action)};
}

LiveFeed toLiveFeed(const ExternalCallSubscription& e, const StaticNumberFormatter& formatStatic) {
  // Read once, so that the duration and the createdAt fallback refer to the same instant.
  const core::DateTime now = core::DateTime::now();

  std::optional<qint64> duration;
  if (e.answeredAt) {
    // Truncated towards zero; negative when the answer lies ahead of this clock.
    duration = now.difference(*e.answeredAt).count() / 1000000;
  }

  const QString local = e.localCallerIdNumber.value_or(QString());
  const QString remote = e.remoteCallerIdNumber.value_or(QString());
  // An empty interactionId counts as none. A queue call is never internal as well, whatever its
  // callType says.
  const bool queue = e.interactionId && !e.interactionId->isEmpty();
  const bool internal = !queue && e.callType == QStringLiteral("internal");
  const bool inbound = e.direction == CallDirection::INBOUND;
  const bool outbound = e.direction == CallDirection::OUTBOUND;

  QString caller;
  QString callee;
  std::optional<QString> queueCallerId;
  // Queue and internal calls swap the sides by direction: inbound gives caller = local and callee
  // = remote, while outbound, unknown or missing direction gives the reverse.
  if (queue || internal) {
    caller = inbound ? local : remote;
    callee = inbound ? remote : local;
    if (queue) queueCallerId = e.localCallerIdNumber;
  } else {
    // Here the caller is the local number in either direction; without a known direction the
    // callee is the local number too.
    caller = local;
    callee = (inbound || outbound) ? remote : local;
  }

  // The call's own access rule wins; otherwise the one in its user's settings.
  const CallAndSmsLogsAccess* access = nullptr;
  // Each level is optional and is tested before the next is read. The pointer refers into the
  // event, so it is valid only while the event lives.
  if (e.user && e.user->userSettings && e.user->userSettings->callAndSmsLogsAccess) {
    access = &*e.user->userSettings->callAndSmsLogsAccess;
  }
  std::optional<QString> accessType = e.accessType;
  if (!accessType && access && access->accessType) accessType = nameOrEmpty(access->accessType);
  auto selectedUsers = e.selectedUsers;
  // Falls back separately from accessType, so the two can come from different sources. A list that
  // is present but empty is kept.
  if (!selectedUsers && access) selectedUsers = access->userIds;

  return LiveFeed{
      .id = e.id.value_or(QString()),
      .callId = e.callId.value_or(QString()),
      .typeName = e.typeName,
      .status = nameOrEmpty(e.status),
      .recorded = e.recorded.value_or(false),
      .direction = nameOrEmpty(e.direction),
      .duration = duration,
      .createdAt = e.createdAt.value_or(now),
      .callerPhoneNumber = formatStatic(caller),
      .calleePhoneNumber = formatStatic(callee),
      .userId = e.userId,
      .userRole = std::nullopt,
      .recordingDuration = e.recordingDuration,
      .transcribedText = e.transcribedText,
      .answeredAt = e.answeredAt,
      .callerName = e.localCallerIdName,
      .calleeName = e.remoteCallerIdName,
      .queueName = e.queueName,
      .queueNumber = e.queueNumber,
      .interactionId = e.interactionId,
      .deviceType = e.deviceType,
      .phoneType = e.phoneType,
      .contactId = e.contactId,
      .contactName = e.contactName,
      .monitorWhisperBarge = e.monitorWhisperBarge ? std::optional(toEntity(*e.monitorWhisperBarge)) : std::nullopt,
      .teamId = e.teamId,
      .campaignName = e.campaignName,
      .campaignId = e.campaignId,
      .campaignCallOutcome = e.campaignCallOutcome,
      .callType = e.callType,
      .queueCallerIdNumber = queueCallerId,
      .accessType = accessType,
      .selectedUsers = selectedUsers,
      .teamSupervisor = e.teamSupervisor,
  };
}

}  // namespace graphql
