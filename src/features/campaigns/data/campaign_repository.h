#pragma once
// The campaign repository: a failed campaign page becomes an empty list (the list
// then shows no campaigns); every other failure is printed and reaches the caller.

#include "features/campaigns/data/campaign_data_sources.h"

#include <memory>

namespace app_storage {
class AppStorage;
}

namespace campaigns {

class CampaignRepository {
 public:
  virtual ~CampaignRepository() = default;
  virtual QCoro::Task<std::vector<entities::Campaign>> getCampaigns(CampaignQuery query, qint64 limit, qint64 offset) = 0;
  virtual QCoro::Task<std::vector<CampaignCall>> getCampaignCallList(QString campaignId, qint64 limit, qint64 offset,
                                                                     std::optional<QString> outcome,
                                                                     std::optional<bool> pastCalls) = 0;
  virtual QCoro::Task<> startCampaign(QString campaignId) = 0;
  virtual QCoro::Task<> stopCampaign(QString campaignId) = 0;
  virtual QCoro::Task<MWBAnswer> initiateMWB(QString callId, QString callerIdName, QString callerId, QString mode) = 0;
};

class CampaignRepositoryImpl final : public CampaignRepository {
 public:
  CampaignRepositoryImpl(std::shared_ptr<CampaignLocalDataSource> local, std::shared_ptr<CampaignRemoteDataSource> remote)
      : local_(std::move(local)), remote_(std::move(remote)) {}

  QCoro::Task<std::vector<entities::Campaign>> getCampaigns(CampaignQuery query, qint64 limit, qint64 offset) override;
  QCoro::Task<std::vector<CampaignCall>> getCampaignCallList(QString campaignId, qint64 limit, qint64 offset,
                                                             std::optional<QString> outcome,
                                                             std::optional<bool> pastCalls) override;
  QCoro::Task<> startCampaign(QString campaignId) override;
  QCoro::Task<> stopCampaign(QString campaignId) override;
  QCoro::Task<MWBAnswer> initiateMWB(QString callId, QString callerIdName, QString callerId, QString mode) override;

 private:
  std::shared_ptr<CampaignLocalDataSource> local_;
  std::shared_ptr<CampaignRemoteDataSource> remote_;
};

// A chain of its own: the local source over the storage, the remote one over a new
// campaign service and the same storage, and the repository over both.
std::shared_ptr<CampaignRepository> makeCampaignRepository(app_storage::AppStorage& storage);

}  // namespace campaigns
