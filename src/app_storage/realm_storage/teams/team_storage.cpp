#include "app_storage/realm_storage/teams/team_storage.h"

#include "app_storage/realm_storage/app_sync_status/app_sync_status.h"
#include "app_storage/realm_storage/record_schemas.h"
#include "app_storage/storage_console.h"

namespace app_storage {

DatabaseFileSpec TeamStorage::spec() {
  DatabaseFileSpec s;
  s.fileName = QStringLiteral("kq_teams.realm");
  s.classes = classes;
  s.schemaVersion = 1;
  s.compaction = Compaction::Never;
  s.preparation = Preparation::EmptyFileBeforeSchemas;
  s.reportsCompaction = false;
  s.reportFailure = [](const QString& e) { console::print(QStringLiteral("[TeamStorage] Error creating team database: ") + e); };
  return s;
}

QCoro::Task<std::shared_ptr<object_db::Database>> TeamStorage::createTeamDatabase(QString applicationSupportPath) {
  co_return co_await openDatabaseFile(applicationSupportPath, spec());
}

}  // namespace app_storage
