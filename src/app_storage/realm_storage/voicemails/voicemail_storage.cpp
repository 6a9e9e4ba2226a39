/*
 * Describes the voicemail database file, with its two record classes and opening options, and
 * opens it in the given folder.
 */
#include "app_storage/realm_storage/voicemails/voicemail_storage.h"

#include "app_storage/realm_storage/app_sync_status/app_sync_status.h"
#include "app_storage/realm_storage/voicemails/models/r_voicemail.h"

namespace app_storage {

// The record definitions in r_voicemail.cpp look classes up through findClass, which searches this
// list, so a new class must be added here.
object_db::SchemaList VoicemailStorage::classes() { return {&RVoicemail::schema(), &RContactMapping::schema()}; }

DatabaseFileSpec VoicemailStorage::spec() {
  return makeSpec(QStringLiteral("kq_voicemails.realm"), classes, kSchemaVersion, /* prints nothing on failure */ {},
                  Compaction::Never, Preparation::EmptyFileAfterConfig);
}

QCoro::Task<std::shared_ptr<object_db::Database>> VoicemailStorage::createTeammateDatabase(
    QString applicationSupportPath) {
  co_return co_await openDatabaseFile(applicationSupportPath, spec());
}

}  // namespace app_storage
