/*
 * Carries the campaign feature's requests to services::CampaignService. Each method is a coroutine
 * that takes its arguments by value, so they live in its frame across the wait, and copies
 * service_ into a local so the service stays alive if the data source is destroyed meanwhile.
 * Failures of the list, start and stop requests are written with console and rethrown, while
 * initiateMWB lets them pass unwritten.
 */
#include "features/campaigns/data/campaign_data_sources.h"

#include "services/service_support.h"

namespace campaigns {

using services::console;
using services::errorText;

QCoro::Task<std::vector<entities::Campaign>> CampaignRemoteDataSourceImpl::getCampaigns(CampaignQuery query, qint64 limit,
                                                                                        qint64 offset) {
  // The service's page size is fixed; the limit is the caller's statement of it.
  (void)limit;
  auto service = service_;
  services::CampaignService::CampaignFilter filter;
  // This is the only paging value sent, so a caller has to step it by the service's own page size;
  // another step would overlap pages or leave gaps.
  filter.offset = offset;
  filter.isActive = query.isActive;
  filter.isDraft = query.isDraft;
  filter.search = query.search;
  filter.startDate = query.startDate;
  filter.endDate = query.endDate;
  try {
    // The co_await has to stand inside the try: handing back the task unawaited would let its
    // exception surface in the caller, past this handler.
    co_return co_await service->getCampaigns(filter);
  } catch (const std::exception& e) {
    console(QStringLiteral("Error getting campaigns: ") + errorText(e));
    throw;
  }
}

QCoro::Task<std::vector<CampaignCall>> CampaignRemoteDataSourceImpl::getCampaignCallList(QString campaignId, qint64 limit,
                                                                                        qint64 offset,
                                                                                        std::optional<QString> outcome,
                                                                                        std::optional<bool> pastCalls) {
  (void)limit;
  auto service = service_;
  try {
    co_return co_await service->getCampaignCallList(campaignId, offset, outcome, pastCalls);
  } catch (const std::exception& e) {
    console(QStringLiteral("Error getCampaignCallList: ") + errorText(e));
    throw;
  }
}

QCoro::Task<> CampaignRemoteDataSourceImpl::startCampaign(QString campaignId) {
  auto service = service_;
  try {
    // The service raises a refusal itself; its success flag adds nothing.
    (void)co_await service->startCampaign(campaignId);
  } catch (const std::exception& e) {
    console(QStringLiteral("Error starting campaign: ") + errorText(e));
    throw;
  }
}

QCoro::Task<> CampaignRemoteDataSourceImpl::stopCampaign(QString campaignId) {
  auto service = service_;
  try {
    (void)co_await service->stopCampaign(campaignId);
  } catch (const std::exception& e) {
    console(QStringLiteral("Error stopping campaign: ") + errorText(e));
    throw;
  }
}

QCoro::Task<MWBAnswer> CampaignRemoteDataSourceImpl::initiateMWB(QString callId, QString callerIdName, QString callerId,
                                                                 QString mode) {
  auto service = service_;
  // No handler here: an exception reaches the caller as thrown, and the pair comes back unchanged.
  co_return co_await service->initiateMWB(callId, callerIdName, callerId, mode);
}

}  // namespace campaigns
