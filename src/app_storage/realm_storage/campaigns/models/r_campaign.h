#pragma once
// The campaign record of the campaigns file. Nothing stores campaigns; the file keeps
// the layout, and a campaign deleted on the server is removed from it.
//
// The fields are declared once, in the list below (stored order; see
// declared_fields.h); the class schema, the constructor, the getters and the JSON
// form follow from it.

#include "app_storage/realm_storage/declared_fields.h"

namespace app_storage {

#define KQ_R_CAMPAIGN_FIELDS(F)         \
  F(KEY_P, campaignId)                  \
  F(TEXT_P, campaignName)               \
  F(OPT_TEXT, groupId)                  \
  F(OPT_BOOL, active)                   \
  F(OPT_REAL, wrapUpTime)               \
  F(OPT_INT, maxBusyRetries)            \
  F(OPT_INT, maxNoAnswerRetries)        \
  F(OPT_INT, maxVoicemailRetries)       \
  F(OPT_REAL, maxRingingTime)           \
  F(OPT_REAL, busyRetryInterval)        \
  F(OPT_REAL, voicemailRetryInterval)   \
  F(OPT_REAL, noAnswerRetryInterval)    \
  F(OPT_TEXT, ddi)                      \
  F(OPT_BOOL, prioritizeUncalled)       \
  F(OPT_TEXT, startDate)                \
  F(OPT_TEXT, endDate)                  \
  F(OPT_TEXT, description)              \
  F(OPT_BOOL, isDeleted)                \
  F(OPT_BOOL, isDraft)                  \
  F(OPT_INT, agentCount)                \
  F(OPT_INT, contactCount)              \
  F(OPT_INT, priority)                  \
  F(TIME_P, createdAt)                  \
  F(OPT_TIME, updatedAt)                \
  F(OPT_TIME, deletedAt)

class RCampaign : public Record {
  KQ_DECLARED_FIELDS(KQ_R_CAMPAIGN_FIELDS)
  KQ_DECLARED_STORED(RCampaign, KQ_R_CAMPAIGN_FIELDS)
  RCampaign(const QString& campaignId, const QString& campaignName, const core::DateTime& createdAt,
            const Fields& f = {});
};

}  // namespace app_storage
