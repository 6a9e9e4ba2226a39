#pragma once
// The campaign repository: a failed campaign page becomes an empty list (the list
// then shows no campaigns); every other failure is printed and reaches the caller.

#include "features/campaigns/data/campaign_data_sources.h"

#include <memory>

namespace app_storage {
class AppStorage;
}

namespace campaigns {

class CampaignRepository : public CampaignOperations {};

class CampaignRepositoryImpl final : public CampaignRepository {
 public:
  CampaignRepositoryImpl(std::shared_ptr<CampaignLocalDataSource> local, std::shared_ptr<CampaignRemoteDataSource> remote)
      : local_(std::move(local)), remote_(std::move(remote)) {}

  KQ_CAMPAIGN_OPERATIONS(, override)

 private:
  std::shared_ptr<CampaignLocalDataSource> local_;
  std::shared_ptr<CampaignRemoteDataSource> remote_;
};

// A chain of its own: the local source over the storage, the remote one over a new
// campaign service and the same storage, and the repository over both.
std::shared_ptr<CampaignRepository> makeCampaignRepository(app_storage::AppStorage& storage);

}  // namespace campaigns
