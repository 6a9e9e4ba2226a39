/*
 * Describes the sync-status and sync-offset files, one record class each, and opens either by
 * handing its description to openDatabaseFile.
 */
#include "app_storage/realm_storage/app_sync_status/app_sync_status.h"

#include "app_storage/realm_storage/app_sync_status/models/r_sync_offset.h"
#include "app_storage/realm_storage/app_sync_status/models/r_sync_status.h"
#include "app_storage/storage_console.h"

namespace app_storage {

// Prints the text as given, adding nothing to tell which of the two files failed.
void printErrorAlone(const QString& error) { console::print(error); }

DatabaseFileSpec AppSyncStatus::spec() {
  return makeSpec(
      QStringLiteral("kq_sync_status.realm"), [] { return object_db::SchemaList{&RSyncStatus::schema()}; }, 0,
      printErrorAlone);
}

// The path is taken by value so that the coroutine's frame keeps its own copy while the opening is
// suspended.
QCoro::Task<std::shared_ptr<object_db::Database>> AppSyncStatus::createAppSyncStatusDatabase(QString path) {
  co_return co_await openDatabaseFile(path, spec());
}

DatabaseFileSpec AppSyncOffset::spec() {
  return makeSpec(
      QStringLiteral("kq_sync_offset.realm"), [] { return object_db::SchemaList{&RSyncOffset::schema()}; }, 0,
      printErrorAlone);
}

QCoro::Task<std::shared_ptr<object_db::Database>> AppSyncOffset::createAppSyncOffsetDatabase(QString path) {
  co_return co_await openDatabaseFile(path, spec());
}

}  // namespace app_storage
