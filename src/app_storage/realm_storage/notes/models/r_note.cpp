#include "app_storage/realm_storage/notes/models/r_note.h"

#include "app_storage/realm_storage/notes/note_storage.h"

namespace app_storage {

KQ_DEFINE_DECLARED_RECORD(RNote, KQ_R_NOTE_FIELDS, NoteStorage::findClass)

RNote::RNote(const QString& sessionId, const Fields& f) : Record(schema()) {
  object_.set(u"sessionId", sessionId);
  KQ_FIELD_SETS(KQ_R_NOTE_FIELDS)
}

Json RNote::toJson() const {
  Json o = Json::object();
  KQ_FIELD_JSON(KQ_R_NOTE_FIELDS)
  return o;
}

}  // namespace app_storage
