#pragma once
// The campaign record of the campaigns file. Nothing stores campaigns; the file keeps
// the layout, and a campaign deleted on the server is removed from it.

#include "app_storage/realm_storage/record.h"

namespace app_storage {

class RCampaign : public Record {
 public:
  struct Fields {
    std::optional<QString> groupId;
    std::optional<bool> active;
    std::optional<double> wrapUpTime;
    std::optional<qint64> maxBusyRetries;
    std::optional<qint64> maxNoAnswerRetries;
    std::optional<qint64> maxVoicemailRetries;
    std::optional<double> maxRingingTime;
    std::optional<double> busyRetryInterval;
    std::optional<double> voicemailRetryInterval;
    std::optional<double> noAnswerRetryInterval;
    std::optional<QString> ddi;
    std::optional<bool> prioritizeUncalled;
    std::optional<QString> startDate;
    std::optional<QString> endDate;
    std::optional<QString> description;
    std::optional<bool> isDeleted;
    std::optional<bool> isDraft;
    std::optional<qint64> agentCount;
    std::optional<qint64> contactCount;
    std::optional<qint64> priority;
    std::optional<core::DateTime> updatedAt;
    std::optional<core::DateTime> deletedAt;
  };
  static const object_db::ClassSchema& schema();
  RCampaign(const QString& campaignId, const QString& campaignName, const core::DateTime& createdAt,
            const Fields& f = {});
  explicit RCampaign(object_db::Object o) : Record(std::move(o)) {}
  static RCampaign fromEJson(const Json& json);

  KQ_TEXT(campaignId)
  KQ_TEXT(campaignName)
  KQ_OPT_TEXT(groupId)
  KQ_OPT_BOOL(active)
  KQ_OPT_REAL(wrapUpTime)
  KQ_OPT_INT(maxBusyRetries)
  KQ_OPT_INT(maxNoAnswerRetries)
  KQ_OPT_INT(maxVoicemailRetries)
  KQ_OPT_REAL(maxRingingTime)
  KQ_OPT_REAL(busyRetryInterval)
  KQ_OPT_REAL(voicemailRetryInterval)
  KQ_OPT_REAL(noAnswerRetryInterval)
  KQ_OPT_TEXT(ddi)
  KQ_OPT_BOOL(prioritizeUncalled)
  KQ_OPT_TEXT(startDate)
  KQ_OPT_TEXT(endDate)
  KQ_OPT_TEXT(description)
  KQ_OPT_BOOL(isDeleted)
  KQ_OPT_BOOL(isDraft)
  KQ_OPT_INT(agentCount)
  KQ_OPT_INT(contactCount)
  KQ_OPT_INT(priority)
  KQ_TIME(createdAt)
  KQ_OPT_TIME(updatedAt)
  KQ_OPT_TIME(deletedAt)
};

}  // namespace app_storage
