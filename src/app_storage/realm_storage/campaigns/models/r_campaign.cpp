/*
 * Expands the campaign field list into the record's schema, constructor and JSON form.
 */
#include "app_storage/realm_storage/campaigns/models/r_campaign.h"

#include "app_storage/realm_storage/campaigns/campaign_storage.h"

namespace app_storage {

KQ_DEFINE_DECLARED_RECORD(RCampaign, KQ_R_CAMPAIGN_FIELDS, CampaignStorage::findClass)

RCampaign::RCampaign(const QString& campaignId, const QString& campaignName, const core::DateTime& createdAt,
                     const Fields& f)
    : Record(schema()) {
  // The macro is given only the list, so the constructor's parameters must keep the names used
  // there.
  KQ_FIELD_PARAM_SETS(KQ_R_CAMPAIGN_FIELDS)
  KQ_FIELD_SETS(KQ_R_CAMPAIGN_FIELDS)
}

KQ_DEFINE_DECLARED_JSON(RCampaign, KQ_R_CAMPAIGN_FIELDS)

}  // namespace app_storage
