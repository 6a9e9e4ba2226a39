#pragma once
// The stored queue calls, keyed by the creation time in microseconds followed by the
// interaction id, with the queue's voicemail data as a part.
//
// Each record's fields are declared once, in its list below (stored order; see
// declared_fields.h); the class schema, the constructor, the getters, the JSON form
// and the fields shared with the entity by name follow from it.

#include "app_storage/realm_storage/declared_fields.h"
#include "entities/queue_call.h"

namespace app_storage {

#define KQ_R_VOICEMAIL_DATA_FIELDS(F) \
  F(OPT_TEXT, voicemailMessageId)     \
  F(OPT_TEXT, storageId)              \
  F(OPT_TEXT, vmRecordingUrl)         \
  F(OPT_REAL, vmRecordingDuration)    \
  F(OPT_TEXT, transcriptionTrackingId) \
  F(OPT_TEXT, transcriptions)

class RVoicemailData : public Record {
  KQ_DECLARED_FIELDS(KQ_R_VOICEMAIL_DATA_FIELDS)
  KQ_DECLARED_STORED(RVoicemailData, KQ_R_VOICEMAIL_DATA_FIELDS)
  explicit RVoicemailData(const Fields& f = {});
};

// The program never fills the record's own link, URL, storage, type, agents and time
// (OWN below): the queue-call entity's values of those are not stored.
#define KQ_R_QUEUE_CALL_FIELDS(F)                   \
  F(KEY_P, createdAtId)                             \
  F(TEXT_P, interactionId)                          \
  F(TEXT_P, queueId)                                \
  F(TEXT_P, queueName)                              \
  F(TEXT_P, queueNumber)                            \
  F(TEXT_P, status)                                 \
  F(OWN, OPT_REAL, waitTime)                        \
  F(OPT_TEXT, id)                                   \
  F(OPT_TEXT, agentName)                            \
  F(OPT_TEXT, agentNumber)                          \
  F(OPT_TEXT, contactId)                            \
  F(OPT_TEXT, contactName)                          \
  F(TEXT_P, contactNumber)                          \
  F(OWN, OPT_REAL, length)                          \
  F(OPT_TEXT, callId)                               \
  F(OPT_TEXT, userId)                               \
  F(OPT_TIME_P, createdAt)                          \
  F(OPT_BOOL, isRecorded)                           \
  F(REAL_P, recordingDuration)                      \
  F(OWN, OPT_TEXT, callRecordingUrl)                \
  F(OWN, OPT_TEXT, storageId)                       \
  F(OWN, OPT_TEXT, callType)                        \
  F(OWN, OPT_TEXT, totalAgents)                     \
  F(OWN, OPT_TEXT, callTime)                        \
  F(OPT_TEXT, dateTime)                             \
  F(OWN, LINK, voicemailData, RVoicemailData)       \
  F(OPT_TEXT, categoryId)                           \
  F(OPT_TEXT, category)

class RQueueCall : public Record {
  KQ_DECLARED_FIELDS(KQ_R_QUEUE_CALL_FIELDS)
  KQ_DECLARED_STORED(RQueueCall, KQ_R_QUEUE_CALL_FIELDS)
  KQ_DECLARED_COPY(KQ_R_QUEUE_CALL_FIELDS)
  RQueueCall(const QString& createdAtId, const QString& interactionId, const QString& queueId, const QString& queueName,
             const QString& queueNumber, const QString& status, const QString& contactNumber,
             std::optional<core::DateTime> createdAt, double recordingDuration, const Fields& f = {});

  // A new record, not yet stored: the fields of the same names, waitTime and length as
  // reals (absent stays absent); the record's own fields stay absent.
  static RQueueCall fromEntity(const entities::QueueCall& call);
  // length truncated toward zero; one that is not finite or beyond the integer range
  // is absent. The contact mapping is always set, an absent flag reads false, and the
  // entity's own contact id and answer time are not read back.
  entities::QueueCall toEntity() const;
};

}  // namespace app_storage
