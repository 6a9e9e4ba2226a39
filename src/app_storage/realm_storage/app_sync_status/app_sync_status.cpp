#include "app_storage/realm_storage/app_sync_status/app_sync_status.h"

#include "app_storage/realm_storage/app_sync_status/models/r_sync_offset.h"
#include "app_storage/realm_storage/app_sync_status/models/r_sync_status.h"
#include "app_storage/storage_console.h"

namespace app_storage {

void printErrorAlone(const QString& error) { console::print(error); }

DatabaseFileSpec AppSyncStatus::spec() {
  DatabaseFileSpec s;
  s.fileName = QStringLiteral("kq_sync_status.realm");
  s.classes = [] { return object_db::SchemaList{&RSyncStatus::schema()}; };
  s.reportFailure = printErrorAlone;
  return s;
}

QCoro::Task<std::shared_ptr<object_db::Database>> AppSyncStatus::createAppSyncStatusDatabase(QString path) {
  co_return co_await openDatabaseFile(path, spec());
}

DatabaseFileSpec AppSyncOffset::spec() {
  DatabaseFileSpec s;
  s.fileName = QStringLiteral("kq_sync_offset.realm");
  s.classes = [] { return object_db::SchemaList{&RSyncOffset::schema()}; };
  s.reportFailure = printErrorAlone;
  return s;
}

QCoro::Task<std::shared_ptr<object_db::Database>> AppSyncOffset::createAppSyncOffsetDatabase(QString path) {
  co_return co_await openDatabaseFile(path, spec());
}

}  // namespace app_storage
