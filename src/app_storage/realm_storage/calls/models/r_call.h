#pragma once
// The stored call history: one record per call of the user, keyed by the call id.
//
// The fields are declared once, in the list below (stored order; see
// declared_fields.h); the class schema, the constructor, the getters, the JSON form
// and the fields shared with the entity by name follow from it.

#include "app_storage/realm_storage/declared_fields.h"
#include "entities/call.h"

namespace app_storage {

#define KQ_R_CALL_FIELDS(F)             \
  F(KEY_P, callId)                      \
  F(TEXT_P, id)                         \
  F(TEXT_P, typeName)                   \
  F(TEXT_P, status)                     \
  F(TEXT_P, direction)                  \
  F(BOOL_P, isRecorded)                 \
  F(OWN, OPT_REAL, duration)            \
  F(OPT_TIME_P, createdAt)              \
  F(OPT_TEXT, callerPhoneNumber)        \
  F(OPT_TEXT, calleePhoneNumber)        \
  F(OPT_REAL, recordingDuration)        \
  F(OPT_TEXT, contactId)                \
  F(OPT_TEXT, contactName)              \
  F(OPT_TEXT, transcribedText)          \
  F(OPT_TEXT, userId)                   \
  F(OPT_TEXT, answeredAt)               \
  F(OPT_TEXT, callerName)               \
  F(OPT_TEXT, calleeName)               \
  F(OPT_TEXT, queueName)                \
  F(OPT_TEXT, interactionId)            \
  F(OPT_TEXT, deviceType)               \
  F(OPT_TEXT, phoneType)                \
  F(OPT_TEXT, categoryId)               \
  F(OPT_TEXT, category)

class RCall : public Record {
  KQ_DECLARED_FIELDS(KQ_R_CALL_FIELDS)
  KQ_DECLARED_STORED(RCall, KQ_R_CALL_FIELDS)
  KQ_DECLARED_COPY(KQ_R_CALL_FIELDS)
  // A call without a creation time is stored without one (a report row may lack it).
  RCall(const QString& callId, const QString& id, const QString& typeName, const QString& status,
        const QString& direction, bool isRecorded, std::optional<core::DateTime> createdAt, const Fields& f = {});

  // A new record, not yet stored: the contact id and name from the entity's contact
  // mapping (not its own), an absent duration as 0; the name parts, queue number,
  // voicemail fields and createdAtId have no place in the record.
  static RCall fromEntity(const entities::Call& call);
  // The contact mapping only when both the contact id and name are stored.
  entities::Call toEntity() const;
};

}  // namespace app_storage
