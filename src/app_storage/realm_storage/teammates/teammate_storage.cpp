#include "app_storage/realm_storage/teammates/teammate_storage.h"

#include "app_storage/realm_storage/app_sync_status/app_sync_status.h"
#include "app_storage/realm_storage/record_schemas.h"
#include "app_storage/storage_console.h"

namespace app_storage {

DatabaseFileSpec TeammateStorage::spec() {
  DatabaseFileSpec s;
  s.fileName = QStringLiteral("kq_teammates.realm");
  s.classes = classes;
  s.schemaVersion = 1;
  s.compaction = Compaction::AboveThreshold;
  s.preparation = Preparation::FolderBeforeSchemas;
  s.reportsCompaction = false;
  // This opener prints nothing when it fails.
  return s;
}

QCoro::Task<std::shared_ptr<object_db::Database>> TeammateStorage::createTeammateDatabase(QString applicationSupportPath) {
  co_return co_await openDatabaseFile(applicationSupportPath, spec());
}

}  // namespace app_storage
