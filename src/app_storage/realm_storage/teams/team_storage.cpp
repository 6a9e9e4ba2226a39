/*
 * Describes the teams' realm file, with its single record class, and opens it from that
 * description, so a change in spec reaches createTeamDatabase.
 */
#include "app_storage/realm_storage/teams/team_storage.h"

#include "app_storage/realm_storage/app_sync_status/app_sync_status.h"
#include "app_storage/realm_storage/teams/models/r_team.h"
#include "app_storage/storage_console.h"

namespace app_storage {

object_db::SchemaList TeamStorage::classes() { return {&r_team::RTeam::schema()}; }

DatabaseFileSpec TeamStorage::spec() {
  // The version has to rise when the stored fields of RTeam change, as it did for the required
  // name.
  return makeSpec(
      QStringLiteral("kq_teams.realm"), classes, kSchemaVersion,
      [](const QString& e) { console::print(QStringLiteral("[TeamStorage] Error creating team database: ") + e); },
      Compaction::Never, Preparation::EmptyFileBeforeSchemas);
}

QCoro::Task<std::shared_ptr<object_db::Database>> TeamStorage::createTeamDatabase(QString applicationSupportPath) {
  co_return co_await openDatabaseFile(applicationSupportPath, spec());
}

}  // namespace app_storage
