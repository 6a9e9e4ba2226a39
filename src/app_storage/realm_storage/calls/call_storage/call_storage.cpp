/*
 * Describes the call history's database file and opens it: spec() joins the file name, class list,
 * schema version and error printer, and createCallDatabase() passes the result to
 * openDatabaseFile().
 */
#include "app_storage/realm_storage/calls/call_storage/call_storage.h"

#include "app_storage/realm_storage/app_sync_status/app_sync_status.h"
#include "app_storage/realm_storage/calls/models/r_call.h"

namespace app_storage {

// findClass() searches this list, so RCall must stay in it to be found by name.
object_db::SchemaList CallStorage::classes() { return {&RCall::schema()}; }

DatabaseFileSpec CallStorage::spec() { return makeSpec(QStringLiteral("kq_calls.realm"), classes, kSchemaVersion, printErrorAlone); }

QCoro::Task<std::shared_ptr<object_db::Database>> CallStorage::createCallDatabase(QString applicationSupportPath) {
  co_return co_await openDatabaseFile(applicationSupportPath, spec());
}

}  // namespace app_storage
