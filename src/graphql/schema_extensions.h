#pragma once
// The live-feed view of a pushed call event: the entry the supervisors' live feed
// shows for a call in progress.

#include "core/time/date_time.h"
#include "graphql/schema_types.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace graphql {

// A live-feed entry, built once with all its fields.
// Today it also lives here; the entity belongs with the live feed's own records.
struct LiveFeed {
  QString id;
  QString callId;
  QString typeName;
  QString status;
  bool recorded = false;
  QString direction;
  std::optional<qint64> duration;  // whole seconds since the answer
  core::DateTime createdAt;
  QString callerPhoneNumber;
  QString calleePhoneNumber;
  std::optional<QString> userId;
  std::optional<QString> userRole;
  std::optional<double> recordingDuration;
  std::optional<QString> transcribedText;
  std::optional<core::DateTime> answeredAt;
  std::optional<QString> callerName;
  std::optional<QString> calleeName;
  std::optional<QString> queueName;
  std::optional<QString> queueNumber;
  std::optional<QString> interactionId;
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
  std::optional<QString> queueCallerId;
  std::optional<QString> accessType;
  std::optional<std::vector<std::optional<QString>>> selectedUsers;
  std::optional<QString> teamSupervisor;
};

// The display form of a party number (short numbers as extensions, emergency
// numbers unchanged, others formatted); the shared phone-number formatter.
using StaticNumberFormatter = std::function<QString(const QString&)>;

// Builds the entry of a call event as of now (the time seam); never fails.
LiveFeed toLiveFeed(const ExternalCallSubscription& event, const StaticNumberFormatter& formatStaticPhoneNumber);

}  // namespace graphql
