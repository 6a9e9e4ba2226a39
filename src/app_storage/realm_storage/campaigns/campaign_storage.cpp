/*
 * Describes the campaign database file and opens it, with createCampaignDatabase() passing the
 * result of spec() to openDatabaseFile(). Unlike the call files, its spec names its own compaction
 * and preparation modes and prints errors with its own prefix.
 */
#include "app_storage/realm_storage/campaigns/campaign_storage.h"

#include "app_storage/realm_storage/app_sync_status/app_sync_status.h"
#include "app_storage/realm_storage/campaigns/models/r_campaign.h"
#include "app_storage/storage_console.h"

namespace app_storage {

object_db::SchemaList CampaignStorage::classes() { return {&RCampaign::schema()}; }

DatabaseFileSpec CampaignStorage::spec() {
  return makeSpec(
      QStringLiteral("kq_campaigns.realm"), classes, kSchemaVersion,
      [](const QString& e) {
        // The prefix tells this file's failures apart on the console.
        console::print(QStringLiteral("[CampaignStorage] Error creating campaign database: ") + e);
      },
      Compaction::Never, Preparation::FolderAfterConfig);
}

QCoro::Task<std::shared_ptr<object_db::Database>> CampaignStorage::createCampaignDatabase(
    QString applicationSupportPath) {
  co_return co_await openDatabaseFile(applicationSupportPath, spec());
}

}  // namespace app_storage
