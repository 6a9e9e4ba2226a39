#include "app_storage/realm_storage/campaigns/campaign_storage.h"

#include "app_storage/realm_storage/app_sync_status/app_sync_status.h"
#include "app_storage/realm_storage/record_schemas.h"
#include "app_storage/storage_console.h"

namespace app_storage {

DatabaseFileSpec CampaignStorage::spec() {
  DatabaseFileSpec s;
  s.fileName = QStringLiteral("kq_campaigns.realm");
  s.classes = classes;
  s.schemaVersion = 0;
  s.compaction = Compaction::Never;
  s.preparation = Preparation::FolderAfterConfig;
  s.reportsCompaction = false;
  s.reportFailure = [](const QString& e) { console::print(QStringLiteral("[CampaignStorage] Error creating campaign database: ") + e); };
  return s;
}

QCoro::Task<std::shared_ptr<object_db::Database>> CampaignStorage::createCampaignDatabase(QString applicationSupportPath) {
  co_return co_await openDatabaseFile(applicationSupportPath, spec());
}

}  // namespace app_storage
