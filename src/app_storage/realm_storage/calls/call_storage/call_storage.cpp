#include "app_storage/realm_storage/calls/call_storage/call_storage.h"

#include "app_storage/realm_storage/app_sync_status/app_sync_status.h"
#include "app_storage/realm_storage/record_schemas.h"

namespace app_storage {

DatabaseFileSpec CallStorage::spec() { return makeSpec(QStringLiteral("kq_calls.realm"), classes, 1, printErrorAlone); }

QCoro::Task<std::shared_ptr<object_db::Database>> CallStorage::createCallDatabase(QString applicationSupportPath) {
  co_return co_await openDatabaseFile(applicationSupportPath, spec());
}

}  // namespace app_storage
