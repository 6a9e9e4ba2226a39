/*
 * Describes the teammates' realm file, with its two record classes, and opens it through the
 * shared helper using that description.
 */
#include "app_storage/realm_storage/teammates/teammate_storage.h"

#include "app_storage/realm_storage/app_sync_status/app_sync_status.h"
#include "app_storage/realm_storage/teammates/models/r_teammate.h"

namespace app_storage {

// The phone number class is named with its namespace because the user records have an RPhoneNumber
// of their own.
object_db::SchemaList TeammateStorage::classes() { return {&RTeammate::schema(), &r_teammate::RPhoneNumber::schema()}; }

DatabaseFileSpec TeammateStorage::spec() {
  return makeSpec(QStringLiteral("kq_teammates.realm"), classes, 1, /* prints nothing on failure */ {},
                  Compaction::AboveThreshold, Preparation::FolderBeforeSchemas);
}

QCoro::Task<std::shared_ptr<object_db::Database>> TeammateStorage::createTeammateDatabase(
    QString applicationSupportPath) {
  co_return co_await openDatabaseFile(applicationSupportPath, spec());
}

}  // namespace app_storage
