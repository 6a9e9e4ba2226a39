#include "app_storage/realm_storage/campaigns/models/r_campaign.h"

#include "app_storage/realm_storage/campaigns/campaign_storage.h"

namespace app_storage {

KQ_DEFINE_DECLARED_RECORD(RCampaign, KQ_R_CAMPAIGN_FIELDS, CampaignStorage::findClass)

RCampaign::RCampaign(const QString& campaignId, const QString& campaignName, const core::DateTime& createdAt,
                     const Fields& f)
    : Record(schema()) {
  object_.set(u"campaignId", campaignId);
  object_.set(u"campaignName", campaignName);
  object_.set(u"createdAt", createdAt);
  KQ_FIELD_SETS(KQ_R_CAMPAIGN_FIELDS)
}

Json RCampaign::toJson() const {
  Json o = Json::object();
  KQ_FIELD_JSON(KQ_R_CAMPAIGN_FIELDS)
  return o;
}

}  // namespace app_storage
