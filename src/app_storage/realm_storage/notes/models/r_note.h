#pragma once
// The note record of the notes file: defined and cleared, never filled.
//
// The fields are declared once, in the list below (stored order; see
// declared_fields.h); the class schema, the constructor, the getters and the JSON
// form follow from it.

#include "app_storage/realm_storage/declared_fields.h"

namespace app_storage {

#define KQ_R_NOTE_FIELDS(F)             \
  F(KEY_P, sessionId)                   \
  F(OPT_TEXT, callId)                   \
  F(OPT_TEXT, callCategory)             \
  F(OPT_TEXT, participantId)            \
  F(OPT_TEXT, notes)                    \
  F(OPT_TEXT, participantPhoneNumber)   \
  F(OPT_TEXT, subject)                  \
  F(OPT_TEXT, interactionType)          \
  F(OPT_TEXT, createdDateTime)          \
  F(OPT_TEXT, kestrelioUser)            \
  F(OPT_TEXT, contactId)

class RNote : public Record {
  KQ_DECLARED_FIELDS(KQ_R_NOTE_FIELDS)
  KQ_DECLARED_STORED(RNote, KQ_R_NOTE_FIELDS)
  explicit RNote(const QString& sessionId, const Fields& f = {});
};

}  // namespace app_storage
