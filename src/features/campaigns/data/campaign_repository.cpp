/*
 * Puts the feature's failure policy over the remote data source. A getCampaigns request that
 * throws a std::exception ends as an empty list, so callers cannot tell it from a page without
 * campaigns; the call list, start and stop write the failure and rethrow it, and initiateMWB just
 * forwards. Each method copies remote_ before waiting, so the source stays alive if the repository
 * goes first.
 */
#include "features/campaigns/data/campaign_repository.h"

#include "services/service_support.h"

namespace campaigns {

using services::console;
using services::errorText;

QCoro::Task<std::vector<entities::Campaign>> CampaignRepositoryImpl::getCampaigns(CampaignQuery query, qint64 limit,
                                                                                  qint64 offset) {
  auto remote = remote_;
  try {
    co_return co_await remote->getCampaigns(query, limit, offset);
  } catch (const std::exception& e) {
    // CampaignRemoteDataSourceImpl has already written this failure, so with it the message is
    // written twice before the error stops here.
    console(QStringLiteral("Error getting campaigns: ") + errorText(e));
    co_return std::vector<entities::Campaign>{};
  }
}

QCoro::Task<std::vector<CampaignCall>> CampaignRepositoryImpl::getCampaignCallList(QString campaignId, qint64 limit,
                                                                                  qint64 offset,
                                                                                  std::optional<QString> outcome,
                                                                                  std::optional<bool> pastCalls) {
  auto remote = remote_;
  try {
    co_return co_await remote->getCampaignCallList(campaignId, limit, offset, outcome, pastCalls);
  } catch (const std::exception& e) {
    console(QStringLiteral("Error getCampaignCallList: ") + errorText(e));
    // Rethrown, unlike in getCampaigns: an empty list here would read as a campaign without calls.
    throw;
  }
}

QCoro::Task<> CampaignRepositoryImpl::startCampaign(QString campaignId) {
  auto remote = remote_;
  try {
    co_await remote->startCampaign(campaignId);
  } catch (const std::exception& e) {
    console(QStringLiteral("Error starting campaign: ") + errorText(e));
    throw;
  }
}

QCoro::Task<> CampaignRepositoryImpl::stopCampaign(QString campaignId) {
  auto remote = remote_;
  try {
    co_await remote->stopCampaign(campaignId);
  } catch (const std::exception& e) {
    console(QStringLiteral("Error stopping campaign: ") + errorText(e));
    throw;
  }
}

QCoro::Task<MWBAnswer> CampaignRepositoryImpl::initiateMWB(QString callId, QString callerIdName, QString callerId,
                                                           QString mode) {
  auto remote = remote_;
  co_return co_await remote->initiateMWB(callId, callerIdName, callerId, mode);
}

// The data sources keep storage by reference, so it must outlive the returned repository and the
// requests still running on it. Two calls give two separate CampaignService objects.
std::shared_ptr<CampaignRepository> makeCampaignRepository(app_storage::AppStorage& storage) {
  auto local = std::make_shared<CampaignLocalDataSourceImpl>(storage);
  auto remote = std::make_shared<CampaignRemoteDataSourceImpl>(std::make_shared<services::CampaignService>(), storage);
  return std::make_shared<CampaignRepositoryImpl>(std::move(local), std::move(remote));
}

}  // namespace campaigns
