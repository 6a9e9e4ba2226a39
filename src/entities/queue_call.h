#pragma once
// One call that came through a call queue, as the queue history lists and stores it.

#include "core/json.h"
#include "core/time/date_time.h"
#include "entities/declared_entity.h"
#include "entities/number.h"
#include "entities/queue_call_contact_mapping.h"

#include <QString>
#include <cstddef>
#include <optional>
#include <tuple>

namespace entities {

// Every field is compared. createdAtId is the stored record's key: the start time's
// microseconds since the epoch followed by the interaction id; the interaction id alone
// when the row has no readable time. The fields copied between the queue call's forms
// (see copyQueueCallFields) are the ALWAYS rows.
#define KQ_QUEUE_CALL_FIELDS(F) \
  F(ALWAYS, std::optional<QString>, id) /* the row's user-call-data id, else its interaction id */             \
  F(ALWAYS_OWN, QString, createdAtId) /* the stored key: see above */                                          \
  F(ALWAYS, QString, queueId)                                                                                  \
  F(ALWAYS, QString, interactionId)                                                                            \
  F(ALWAYS, QString, queueName)                                                                                \
  F(ALWAYS, QString, queueNumber) /* display-formatted */                                                      \
  F(ALWAYS, QString, status) /* "MISSED" (abandoned) or "COMPLETED" */                                         \
  F(ALWAYS_OWN, std::optional<Number>, waitTime)                                                               \
  F(ALWAYS_OWN, std::optional<QString>, agentName) /* or "Unknown" */                                          \
  F(ALWAYS_OWN, std::optional<QString>, agentNumber) /* display-formatted */                                   \
  F(ALWAYS_OWN, std::optional<QString>, contactId) /* or the empty text */                                     \
  F(ALWAYS_OWN, std::optional<QString>, contactName) /* linked contact, else the row's name, else "Unknown" */ \
  F(ALWAYS_OWN, QString, contactNumber) /* display-formatted */                                                \
  F(ALWAYS_OWN, std::optional<qint64>, length)                                                                 \
  F(ALWAYS_OWN, std::optional<queue_call::ContactMapping>, contactMapping)                                     \
  F(ALWAYS, std::optional<QString>, callId)                                                                    \
  F(ALWAYS, std::optional<QString>, userId)                                                                    \
  F(ALWAYS, std::optional<core::DateTime>, createdAt) /* local time; absent when the row had none */           \
  F(ALWAYS, std::optional<bool>, isRecorded)                                                                   \
  F(ALWAYS, double, recordingDuration, 0)                                                                      \
  F(ALWAYS_OWN, std::optional<QString>, callRecordingUrl)                                                      \
  F(ALWAYS_OWN, std::optional<QString>, storageId)                                                             \
  F(ALWAYS_OWN, std::optional<QString>, callType)                                                              \
  F(ALWAYS_OWN, std::optional<QString>, totalAgents)                                                           \
  F(ALWAYS_OWN, std::optional<QString>, callTime)                                                              \
  F(ALWAYS, std::optional<QString>, dateTime) /* the row's answer time text */                                 \
  F(ALWAYS_OWN, std::optional<Json>, voicemailData)                                                            \
  F(ALWAYS, std::optional<QString>, categoryId)                                                                \
  F(ALWAYS, std::optional<QString>, category)
struct QueueCall {
  KQ_ENTITY_MEMBERS(KQ_QUEUE_CALL_FIELDS)

  bool isMissed() const { return status == u"MISSED"; }

  KQ_ENTITY_PROPS(KQ_QUEUE_CALL_FIELDS)
  friend bool operator==(const QueueCall& a, const QueueCall& b) { return a.props() == b.props(); }
  std::size_t hash() const;
};

}  // namespace entities

template <>
struct std::hash<entities::QueueCall> {
  std::size_t operator()(const entities::QueueCall& c) const { return c.hash(); }
};
