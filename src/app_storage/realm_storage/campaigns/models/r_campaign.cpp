#include "app_storage/realm_storage/campaigns/models/r_campaign.h"

#include "app_storage/realm_storage/campaigns/campaign_storage.h"

namespace app_storage {

const object_db::ClassSchema& RCampaign::schema() {
  using namespace props;
  static const object_db::ClassSchema s(
      QStringLiteral("RCampaign"), object_db::ClassSchema::Kind::TopLevel,
      {key("campaignId"), requiredText("campaignName"), props::text("groupId"), flag("active"), real("wrapUpTime"),
       integer("maxBusyRetries"), integer("maxNoAnswerRetries"), integer("maxVoicemailRetries"), real("maxRingingTime"),
       real("busyRetryInterval"), real("voicemailRetryInterval"), real("noAnswerRetryInterval"), props::text("ddi"),
       flag("prioritizeUncalled"), props::text("startDate"), props::text("endDate"), props::text("description"),
       flag("isDeleted"), flag("isDraft"), integer("agentCount"), integer("contactCount"), integer("priority"),
       requiredTime("createdAt"), time("updatedAt"), time("deletedAt")});
  return s;
}

RCampaign::RCampaign(const QString& campaignId, const QString& campaignName, const core::DateTime& createdAt,
                     const Fields& f)
    : Record(schema()) {
  object_.set(u"campaignId", campaignId);
  object_.set(u"campaignName", campaignName);
  object_.set(u"groupId", f.groupId);
  object_.set(u"active", f.active);
  object_.set(u"wrapUpTime", f.wrapUpTime);
  object_.set(u"maxBusyRetries", f.maxBusyRetries);
  object_.set(u"maxNoAnswerRetries", f.maxNoAnswerRetries);
  object_.set(u"maxVoicemailRetries", f.maxVoicemailRetries);
  object_.set(u"maxRingingTime", f.maxRingingTime);
  object_.set(u"busyRetryInterval", f.busyRetryInterval);
  object_.set(u"voicemailRetryInterval", f.voicemailRetryInterval);
  object_.set(u"noAnswerRetryInterval", f.noAnswerRetryInterval);
  object_.set(u"ddi", f.ddi);
  object_.set(u"prioritizeUncalled", f.prioritizeUncalled);
  object_.set(u"startDate", f.startDate);
  object_.set(u"endDate", f.endDate);
  object_.set(u"description", f.description);
  object_.set(u"isDeleted", f.isDeleted);
  object_.set(u"isDraft", f.isDraft);
  object_.set(u"agentCount", f.agentCount);
  object_.set(u"contactCount", f.contactCount);
  object_.set(u"priority", f.priority);
  object_.set(u"createdAt", createdAt);
  object_.set(u"updatedAt", f.updatedAt);
  object_.set(u"deletedAt", f.deletedAt);
}

RCampaign RCampaign::fromEJson(const Json& j) { return RCampaign(readEJson(schema(), j, CampaignStorage::findClass)); }

}  // namespace app_storage
