#include "app_storage/realm_storage/calls/call_storage/call_storage.h"

#include "app_storage/realm_storage/app_sync_status/app_sync_status.h"
#include "app_storage/realm_storage/record_schemas.h"
#include "app_storage/storage_console.h"

namespace app_storage {

DatabaseFileSpec CallStorage::spec() {
  DatabaseFileSpec s;
  s.fileName = QStringLiteral("kq_calls.realm");
  s.classes = classes;
  s.schemaVersion = 1;
  s.compaction = Compaction::Always;
  s.preparation = Preparation::None;
  s.reportsCompaction = false;
  s.reportFailure = printErrorAlone;
  return s;
}

QCoro::Task<std::shared_ptr<object_db::Database>> CallStorage::createCallDatabase(QString applicationSupportPath) {
  co_return co_await openDatabaseFile(applicationSupportPath, spec());
}

}  // namespace app_storage
