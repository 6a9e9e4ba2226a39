/*
 * Describes the queue-call database file and opens it: spec() joins the name, class list, schema
 * version and error printer, and createQueueCallDatabase() passes the result to
 * openDatabaseFile().
 */
#include "app_storage/realm_storage/calls/queue_call_storage/queue_call_storage.h"

#include "app_storage/realm_storage/app_sync_status/app_sync_status.h"
#include "app_storage/realm_storage/calls/models/r_queue_call.h"

namespace app_storage {

// The voicemail class is listed too, because RQueueCall links it through voicemailData.
object_db::SchemaList QueueCallStorage::classes() { return {&RQueueCall::schema(), &RVoicemailData::schema()}; }

DatabaseFileSpec QueueCallStorage::spec() {
  return makeSpec(QStringLiteral("kq_queue_calls.realm"), classes, kSchemaVersion, printErrorAlone);
}

QCoro::Task<std::shared_ptr<object_db::Database>> QueueCallStorage::createQueueCallDatabase(
    QString applicationSupportPath) {
  co_return co_await openDatabaseFile(applicationSupportPath, spec());
}

}  // namespace app_storage
