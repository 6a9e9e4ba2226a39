/*
 * Expands the note's field list into RNote's schema, constructor and JSON definitions, so the list
 * alone decides what they cover.
 */
#include "app_storage/realm_storage/notes/models/r_note.h"

#include "app_storage/realm_storage/notes/note_storage.h"

namespace app_storage {

KQ_DEFINE_DECLARED_RECORD(RNote, KQ_R_NOTE_FIELDS, NoteStorage::findClass)

RNote::RNote(const QString& sessionId, const Fields& f) : Record(schema()) {
  KQ_FIELD_PARAM_SETS(KQ_R_NOTE_FIELDS)
  KQ_FIELD_SETS(KQ_R_NOTE_FIELDS)
}

KQ_DEFINE_DECLARED_JSON(RNote, KQ_R_NOTE_FIELDS)

}  // namespace app_storage
