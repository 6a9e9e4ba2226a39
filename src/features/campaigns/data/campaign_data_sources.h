#pragma once
// The campaign feature's data sources: the remote one hands every request to the
// back end's campaign service and prints and rethrows its failures; the local one
// holds the storage and is not read or written by any campaign operation yet.

#include "core/time/date_time.h"
#include "entities/campaign.h"
#include "entities/campaign_call.h"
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

// What the campaign feature asks of the back end, declared once: the interfaces mark
// the operations pure, each implementation marks them override.
#define KQ_CAMPAIGN_OPERATIONS(PREFIX, SUFFIX)                                                                    \
  PREFIX QCoro::Task<std::vector<entities::Campaign>> getCampaigns(CampaignQuery query, qint64 limit,             \
                                                                   qint64 offset) SUFFIX;                         \
  PREFIX QCoro::Task<std::vector<CampaignCall>> getCampaignCallList(QString campaignId, qint64 limit, qint64 offset, \
                                                                    std::optional<QString> outcome,              \
                                                                    std::optional<bool> pastCalls) SUFFIX;       \
  PREFIX QCoro::Task<> startCampaign(QString campaignId) SUFFIX;                                                  \
  PREFIX QCoro::Task<> stopCampaign(QString campaignId) SUFFIX;                                                   \
  PREFIX QCoro::Task<MWBAnswer> initiateMWB(QString callId, QString callerIdName, QString callerId, QString mode) SUFFIX;

class CampaignOperations {
 public:
  virtual ~CampaignOperations() = default;
  KQ_CAMPAIGN_OPERATIONS(virtual, = 0)
};

// The back end's side: every failure is printed and rethrown.
class CampaignRemoteDataSource : public CampaignOperations {};

class CampaignRemoteDataSourceImpl final : public CampaignRemoteDataSource {
 public:
  CampaignRemoteDataSourceImpl(std::shared_ptr<services::CampaignService> service, app_storage::AppStorage& storage)
      : service_(std::move(service)), storage_(storage) {}

  KQ_CAMPAIGN_OPERATIONS(, override)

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
