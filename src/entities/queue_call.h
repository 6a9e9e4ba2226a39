#pragma once
// One call that came through a call queue, as the queue history lists and stores it.

#include "core/json.h"
#include "core/time/date_time.h"
#include "entities/number.h"
#include "entities/queue_call_contact_mapping.h"

#include <QString>
#include <cstddef>
#include <optional>
#include <tuple>

namespace entities {

struct QueueCall {
  std::optional<QString> id;  // the row's user-call-data id, else its interaction id
  // The stored record's key: the start time's microseconds since the epoch followed by
  // the interaction id; the interaction id alone when the row has no readable time.
  QString createdAtId;
  QString queueId;
  QString interactionId;
  QString queueName;
  QString queueNumber;  // display-formatted
  QString status;       // "MISSED" (abandoned) or "COMPLETED"
  std::optional<Number> waitTime;
  std::optional<QString> agentName;    // or "Unknown"
  std::optional<QString> agentNumber;  // display-formatted
  std::optional<QString> contactId;    // or the empty text
  std::optional<QString> contactName;  // linked contact, else the row's name, else "Unknown"
  QString contactNumber;               // display-formatted
  std::optional<qint64> length;
  std::optional<queue_call::ContactMapping> contactMapping;
  std::optional<QString> callId;
  std::optional<QString> userId;
  std::optional<core::DateTime> createdAt;  // local time; absent when the row had none
  std::optional<bool> isRecorded;
  double recordingDuration = 0;
  std::optional<QString> callRecordingUrl;
  std::optional<QString> storageId;
  std::optional<QString> callType;
  std::optional<QString> totalAgents;
  std::optional<QString> callTime;
  std::optional<QString> dateTime;  // the row's answer time text
  std::optional<Json> voicemailData;
  std::optional<QString> categoryId;
  std::optional<QString> category;

  bool isMissed() const { return status == u"MISSED"; }

  auto props() const {
    return std::tie(id, createdAtId, queueId, interactionId, queueName, queueNumber, status, waitTime, agentName,
                    agentNumber, contactId, contactName, contactNumber, length, contactMapping, callId, userId,
                    createdAt, isRecorded, recordingDuration, callRecordingUrl, storageId, callType, totalAgents,
                    callTime, dateTime, voicemailData, categoryId, category);
  }
  friend bool operator==(const QueueCall& a, const QueueCall& b) { return a.props() == b.props(); }
  std::size_t hash() const;
};

}  // namespace entities

template <>
struct std::hash<entities::QueueCall> {
  std::size_t operator()(const entities::QueueCall& c) const { return c.hash(); }
};
