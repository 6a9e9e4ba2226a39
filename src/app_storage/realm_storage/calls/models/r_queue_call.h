#pragma once
// The stored queue calls, keyed by the creation time in microseconds followed by the
// interaction id, with the queue's voicemail data as a part.

#include "app_storage/realm_storage/record.h"
#include "entities/queue_call.h"

namespace app_storage {

class RVoicemailData : public Record {
 public:
  struct Fields {
    std::optional<QString> voicemailMessageId;
    std::optional<QString> storageId;
    std::optional<QString> vmRecordingUrl;
    std::optional<double> vmRecordingDuration;
    std::optional<QString> transcriptionTrackingId;
    std::optional<QString> transcriptions;
  };
  static const object_db::ClassSchema& schema();
  explicit RVoicemailData(const Fields& f = {});
  explicit RVoicemailData(object_db::Object o) : Record(std::move(o)) {}
  static RVoicemailData fromEJson(const Json& json);

  KQ_OPT_TEXT(voicemailMessageId)
  KQ_OPT_TEXT(storageId)
  KQ_OPT_TEXT(vmRecordingUrl)
  KQ_OPT_REAL(vmRecordingDuration)
  KQ_OPT_TEXT(transcriptionTrackingId)
  KQ_OPT_TEXT(transcriptions)
};

class RQueueCall : public Record {
 public:
  struct Fields {
    std::optional<double> waitTime;
    std::optional<QString> id;
    std::optional<QString> agentName;
    std::optional<QString> agentNumber;
    std::optional<QString> contactId;
    std::optional<QString> contactName;
    std::optional<double> length;
    std::optional<QString> callId;
    std::optional<QString> userId;
    std::optional<bool> isRecorded;
    std::optional<QString> callRecordingUrl;
    std::optional<QString> storageId;
    std::optional<QString> callType;
    std::optional<QString> totalAgents;
    std::optional<QString> callTime;
    std::optional<QString> dateTime;
    std::optional<RVoicemailData> voicemailData;
    std::optional<QString> categoryId;
    std::optional<QString> category;
  };
  static const object_db::ClassSchema& schema();
  RQueueCall(const QString& createdAtId, const QString& interactionId, const QString& queueId, const QString& queueName,
             const QString& queueNumber, const QString& status, const QString& contactNumber,
             std::optional<core::DateTime> createdAt, double recordingDuration, const Fields& f = {});
  explicit RQueueCall(object_db::Object o) : Record(std::move(o)) {}
  static RQueueCall fromEJson(const Json& json);

  KQ_TEXT(createdAtId)
  KQ_TEXT(interactionId)
  KQ_TEXT(queueId)
  KQ_TEXT(queueName)
  KQ_TEXT(queueNumber)
  KQ_TEXT(status)
  KQ_OPT_REAL(waitTime)
  KQ_OPT_TEXT(id)
  KQ_OPT_TEXT(agentName)
  KQ_OPT_TEXT(agentNumber)
  KQ_OPT_TEXT(contactId)
  KQ_OPT_TEXT(contactName)
  KQ_TEXT(contactNumber)
  KQ_OPT_REAL(length)
  KQ_OPT_TEXT(callId)
  KQ_OPT_TEXT(userId)
  KQ_OPT_TIME(createdAt)
  KQ_OPT_BOOL(isRecorded)
  KQ_REAL(recordingDuration)
  KQ_OPT_TEXT(callRecordingUrl)
  KQ_OPT_TEXT(storageId)
  KQ_OPT_TEXT(callType)
  KQ_OPT_TEXT(totalAgents)
  KQ_OPT_TEXT(callTime)
  KQ_OPT_TEXT(dateTime)
  KQ_LINK(RVoicemailData, voicemailData)
  KQ_OPT_TEXT(categoryId)
  KQ_OPT_TEXT(category)

  // length truncated toward zero; one that is not finite or beyond the integer range
  // is absent. The contact mapping is always set.
  entities::QueueCall toEntity() const;
};

}  // namespace app_storage
