/*
 * Names the record class of the kq_notes.realm file and opens that file through the shared
 * openDatabaseFile.
 */
#include "app_storage/realm_storage/notes/note_storage.h"

#include "app_storage/realm_storage/app_sync_status/app_sync_status.h"
#include "app_storage/realm_storage/notes/models/r_note.h"

namespace app_storage {

object_db::SchemaList NoteStorage::classes() { return {&RNote::schema()}; }

DatabaseFileSpec NoteStorage::spec() { return makeSpec(QStringLiteral("kq_notes.realm"), classes, kSchemaVersion, printErrorAlone); }

// The path is taken by value, so the coroutine holds its own copy across the suspension.
QCoro::Task<std::shared_ptr<object_db::Database>> NoteStorage::createNoteDatabase(QString applicationSupportPath) {
  co_return co_await openDatabaseFile(applicationSupportPath, spec());
}

}  // namespace app_storage
