#pragma once
// The live-feed entry of one call and its conversions to and from the call records.
//
// Stand-in: LiveFeed here carries only the fields these conversions write and read;
// the live-feed feature replaces it with its own record (which also holds team,
// campaign, access type, selected users, team supervisor and agent number).

#include "core/time/date_time.h"
#include "entities/call.h"
#include "graphql/schema_types.h"

#include <QString>
#include <optional>

namespace conversions {

struct LiveFeed {
  QString id;
  QString callId;
  QString typeName;
  QString status;
  std::optional<QString> userId;
  std::optional<QString> userRole;
  bool recorded = false;
  QString direction;
  std::optional<qint64> duration;
  std::optional<double> recordingDuration;
  std::optional<QString> transcribedText;
  core::DateTime createdAt;
  std::optional<core::DateTime> answeredAt;
  std::optional<QString> callerPhoneNumber;
  std::optional<QString> callerName;
  std::optional<QString> calleePhoneNumber;
  std::optional<QString> calleeName;
  std::optional<QString> queueName;
  std::optional<QString> queueNumber;
  std::optional<QString> interactionId;
  std::optional<QString> deviceType;
  std::optional<QString> phoneType;
  std::optional<QString> contactId;
  std::optional<QString> contactName;
  std::optional<QString> callType;
  std::optional<graphql::MonitorWhisperBarge> monitorWhisperBarge;
};

// A pushed call event as a live-feed entry: names as the call-history record chooses
// them (trimmed), numbers display-formatted.
LiveFeed toLiveFeed(const graphql::ExternalCallSubscription& e);

// A live-feed entry as a call-history record, for the trace written when a call ends.
entities::Call toCall(const LiveFeed& f);

}  // namespace conversions
