#include "app_storage/realm_storage/voicemails/voicemail_storage.h"

#include "app_storage/realm_storage/app_sync_status/app_sync_status.h"
#include "app_storage/realm_storage/record_schemas.h"
#include "app_storage/storage_console.h"

namespace app_storage {

DatabaseFileSpec VoicemailStorage::spec() {
  DatabaseFileSpec s;
  s.fileName = QStringLiteral("kq_voicemails.realm");
  s.classes = classes;
  s.schemaVersion = 0;
  s.compaction = Compaction::Never;
  s.preparation = Preparation::EmptyFileAfterConfig;
  s.reportsCompaction = false;
  // This opener prints nothing when it fails.
  return s;
}

QCoro::Task<std::shared_ptr<object_db::Database>> VoicemailStorage::createTeammateDatabase(QString applicationSupportPath) {
  co_return co_await openDatabaseFile(applicationSupportPath, spec());
}

}  // namespace app_storage
