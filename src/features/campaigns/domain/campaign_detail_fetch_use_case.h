#pragma once
// What the campaign detail asks of the back end: its call pages (50 at a time),
// stopping the campaign, and joining a call by monitor, whisper or barge.

#include "features/campaigns/data/campaign_repository.h"

#include <memory>

namespace campaigns {

class CampaignDetailFetchUseCase {
 public:
  static constexpr qint64 kLimit = 50;

  explicit CampaignDetailFetchUseCase(std::shared_ptr<CampaignRepository> repository) : repository_(std::move(repository)) {}

  QCoro::Task<std::vector<CampaignCall>> fetchCampaignCallList(QString campaignId, qint64 offset,
                                                               std::optional<QString> outcome = std::nullopt,
                                                               std::optional<bool> pastCalls = std::nullopt) {
    return repository_->getCampaignCallList(std::move(campaignId), kLimit, offset, std::move(outcome), pastCalls);
  }
  QCoro::Task<> stopCampaign(QString campaignId) { return repository_->stopCampaign(std::move(campaignId)); }
  QCoro::Task<MWBAnswer> initiateMWB(QString callId, QString callerIdName, QString callerId, QString mode) {
    return repository_->initiateMWB(std::move(callId), std::move(callerIdName), std::move(callerId), std::move(mode));
  }

 private:
  std::shared_ptr<CampaignRepository> repository_;
};

}  // namespace campaigns
