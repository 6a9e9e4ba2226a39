#pragma once
// The outbound calling campaigns: pages of campaigns, a campaign's calls and upcoming
// contacts, start, stop and delete, and monitor/whisper/barge of a campaign call.

#include "core/time/date_time.h"
#include "entities/campaign.h"
#include "entities/campaign_call.h"
#include "entities/upcoming_call.h"

#include <QCoro/QCoroTask>
#include <optional>
#include <utility>
#include <vector>

namespace services {

class CampaignService {
 public:
  static constexpr qint64 kCampaignPage = 100;

  struct CampaignFilter {
    qint64 offset = 0;
    std::optional<core::DateTime> endDate;
    std::optional<core::DateTime> startDate;
    std::optional<bool> isActive;
    std::optional<bool> isDraft;
    std::optional<QString> search;
  };

  // 100 campaigns from the offset; a failed request gives an empty list.
  QCoro::Task<std::vector<entities::Campaign>> getCampaigns(CampaignFilter filter);
  // 50 calls of the campaign; a failed request gives an empty list; an item the
  // reader refuses is raised.
  QCoro::Task<std::vector<campaigns::CampaignCall>> getCampaignCallList(QString campaignId, qint64 offset,
                                                             std::optional<QString> outcome, std::optional<bool> pastCalls);
  QCoro::Task<std::vector<campaigns::UpcomingCall>> fetchCampaignUpcomingCallContacts(QString campaignId, qint64 offset);

  // True once the back end accepted; a refusal (success false) or a failure is raised.
  QCoro::Task<bool> startCampaign(QString campaignId);
  QCoro::Task<bool> stopCampaign(QString campaignId);
  QCoro::Task<bool> deleteCampaign(QString campaignId);

  // Joins a call as "Monitor", "Whisper" or "Barge" (any letter case); any other mode
  // is refused before anything is sent. Gives (success, first error message).
  QCoro::Task<std::pair<bool, std::optional<QString>>> initiateMWB(QString destCallId, QString callerIdName,
                                                                   QString callerId, QString mode);
};

}  // namespace services
