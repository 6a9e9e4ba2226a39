#pragma once
// Stand-ins for the stored call-history and queue-call records of the local database.
// They hold the fields the shared records' conversions write and read; the database
// work replaces them with its stored record classes of the same names and fields.
//
// Unlike a start time that could never be missing, `createdAt` is optional here: a
// report row whose time is missing or unreadable keeps no invented time.

#include "core/json.h"
#include "core/time/date_time.h"

#include <QString>
#include <optional>

namespace r_call {

struct RCall {
  QString callId;  // primary key
  QString id;
  QString typeName;
  QString status;
  QString direction;
  bool isRecorded = false;
  std::optional<core::DateTime> createdAt;
  std::optional<double> duration;
  std::optional<QString> callerPhoneNumber;
  std::optional<QString> calleePhoneNumber;
  std::optional<double> recordingDuration;
  std::optional<QString> contactId;
  std::optional<QString> contactName;
  std::optional<QString> transcribedText;
  std::optional<QString> userId;
  std::optional<QString> answeredAt;
  std::optional<QString> callerName;
  std::optional<QString> calleeName;
  std::optional<QString> queueName;
  std::optional<QString> interactionId;
  std::optional<QString> deviceType;
  std::optional<QString> phoneType;
  std::optional<QString> categoryId;
  std::optional<QString> category;
};

}  // namespace r_call

namespace r_queue_call {

struct RQueueCall {
  QString createdAtId;  // primary key
  QString interactionId;
  QString queueId;
  QString queueName;
  QString queueNumber;
  QString status;
  QString contactNumber;
  std::optional<core::DateTime> createdAt;
  double recordingDuration = 0;
  std::optional<QString> id;
  std::optional<QString> agentName;
  std::optional<QString> agentNumber;
  std::optional<QString> contactId;
  std::optional<QString> contactName;
  std::optional<QString> callId;
  std::optional<QString> userId;
  std::optional<QString> callRecordingUrl;
  std::optional<QString> storageId;
  std::optional<QString> callType;
  std::optional<QString> totalAgents;
  std::optional<QString> callTime;
  std::optional<QString> dateTime;
  std::optional<QString> categoryId;
  std::optional<QString> category;
  std::optional<double> waitTime;
  std::optional<double> length;
  std::optional<bool> isRecorded;
  std::optional<Json> voicemailData;
};

}  // namespace r_queue_call
