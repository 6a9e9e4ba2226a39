#include "app_storage/realm_storage/calls/queue_call_storage/queue_call_storage.h"

#include "app_storage/realm_storage/app_sync_status/app_sync_status.h"
#include "app_storage/realm_storage/record_schemas.h"

namespace app_storage {

DatabaseFileSpec QueueCallStorage::spec() {
  return makeSpec(QStringLiteral("kq_queue_calls.realm"), classes, 1, printErrorAlone);
}

QCoro::Task<std::shared_ptr<object_db::Database>> QueueCallStorage::createQueueCallDatabase(
    QString applicationSupportPath) {
  co_return co_await openDatabaseFile(applicationSupportPath, spec());
}

}  // namespace app_storage
