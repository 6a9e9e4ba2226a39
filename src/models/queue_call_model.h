#pragma once
// One row of the queue-log report as the queue history list carries it, and a page of
// such rows. Made by the data layer's toQueueCallModel from the report row.

#include "core/json.h"
#include "models/list_result.h"
#include "core/time/date_time.h"
#include "entities/queue_call.h"
#include "entities/queue_call_contact_mapping.h"

#include <QString>
#include <optional>
#include <vector>

namespace models {

struct QueueCallModel {
  std::optional<QString> id;
  QString queueId;
  QString interactionId;
  QString queueName;
  QString queueNumber;
  QString status;
  qint64 waitTime = 0;
  std::optional<QString> agentName;
  std::optional<QString> agentNumber;
  std::optional<QString> contactName;
  QString contactNumber;
  qint64 length = 0;
  std::optional<queue_call::ContactMapping> contactMapping;
  std::optional<QString> callId;
  QString userId;
  std::optional<core::DateTime> createdAt;  // local; absent when the row's time is unreadable
  bool isRecorded = false;
  double recordingDuration = 0;
  std::optional<QString> callRecordingUrl;
  std::optional<QString> storageId;
  std::optional<QString> callType;
  std::optional<QString> totalAgents;
  std::optional<QString> callTime;
  std::optional<QString> dateTime;  // the answer time text
  std::optional<Json> voicemailData;
  std::optional<QString> categoryId;
  std::optional<QString> category;

  // The agent's name, or "Unknown".
  QString getCallerName() const;
  QString getCallerPhoneNumber() const;
  // The linked contact's name, else the row's contact name, else "Unknown".
  QString getCalleeName() const;
  QString getCalleePhoneNumber() const;
  // The linked contact's id, or the empty text.
  QString getContactId() const;

  entities::QueueCall toEntity() const;
  // The 27 keys in field order; createdAt as ISO-8601 text, absent values as null.
  Json toJson() const;
};

using QueueCallListResult = ListResult<QueueCallModel>;

// The stored queue call's key: the start time's microseconds since the epoch followed
// by the interaction id, or the interaction id alone without a start time. It depends
// on the row alone, so syncing the same row twice stores it once.
QString queueCallKey(const std::optional<core::DateTime>& createdAt, const QString& interactionId);

}  // namespace models
