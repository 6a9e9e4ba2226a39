#pragma once
// The campaign feature's data sources: the remote one hands every request to the
// back end's campaign service and prints and rethrows its failures; the local one
// holds the storage and is not read or written by any campaign operation yet.

#include "core/time/date_time.h"
#include "entities/campaign.h"
#include "features/campaigns/data/models/campaign_call.h"
#include "services/campaign_service.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace app_storage {
class AppStorage;
}

namespace campaigns {

// What selects a page of campaigns; unset fields are no filter.
struct CampaignQuery {
  std::optional<bool> isActive;
  std::optional<bool> isDraft;
  std::optional<QString> search;
  std::optional<core::DateTime> startDate;
  std::optional<core::DateTime> endDate;
  friend bool operator==(const CampaignQuery&, const CampaignQuery&) = default;
};

using MWBAnswer = std::pair<bool, std::optional<QString>>;

class CampaignRemoteDataSource {
 public:
  virtual ~CampaignRemoteDataSource() = default;
  virtual QCoro::Task<std::vector<entities::Campaign>> getCampaigns(CampaignQuery query, qint64 limit, qint64 offset) = 0;
  virtual QCoro::Task<std::vector<CampaignCall>> getCampaignCallList(QString campaignId, qint64 limit, qint64 offset,
                                                                     std::optional<QString> outcome,
                                                                     std::optional<bool> pastCalls) = 0;
  virtual QCoro::Task<> startCampaign(QString campaignId) = 0;
  virtual QCoro::Task<> stopCampaign(QString campaignId) = 0;
  virtual QCoro::Task<MWBAnswer> initiateMWB(QString callId, QString callerIdName, QString callerId, QString mode) = 0;
};

class CampaignRemoteDataSourceImpl final : public CampaignRemoteDataSource {
 public:
  CampaignRemoteDataSourceImpl(std::shared_ptr<services::CampaignService> service, app_storage::AppStorage& storage)
      : service_(std::move(service)), storage_(storage) {}

  QCoro::Task<std::vector<entities::Campaign>> getCampaigns(CampaignQuery query, qint64 limit, qint64 offset) override;
  QCoro::Task<std::vector<CampaignCall>> getCampaignCallList(QString campaignId, qint64 limit, qint64 offset,
                                                             std::optional<QString> outcome,
                                                             std::optional<bool> pastCalls) override;
  QCoro::Task<> startCampaign(QString campaignId) override;
  QCoro::Task<> stopCampaign(QString campaignId) override;
  QCoro::Task<MWBAnswer> initiateMWB(QString callId, QString callerIdName, QString callerId, QString mode) override;

 private:
  // Shared with the requests in flight, so an answer never lands in a freed service.
  std::shared_ptr<services::CampaignService> service_;
  app_storage::AppStorage& storage_;
};

class CampaignLocalDataSource {
 public:
  virtual ~CampaignLocalDataSource() = default;
};

class CampaignLocalDataSourceImpl final : public CampaignLocalDataSource {
 public:
  explicit CampaignLocalDataSourceImpl(app_storage::AppStorage& storage) : storage_(storage) {}

 private:
  app_storage::AppStorage& storage_;
};

}  // namespace campaigns
