#pragma once
// The campaign list: loads campaigns a page of 100 at a time with the chosen filters
// and search, appends further pages, and starts and stops campaigns. One per visit
// of the list page.
//
// Every load has a generation: an answer of a superseded load (or of a page asked
// for before it) is dropped, and further pages are appended in offset order however
// their answers arrive.

#include "core/bloc/bloc.h"
#include "features/campaigns/data/campaign_repository.h"
#include "features/campaigns/presentation/bloc/campaign_event.h"

#include <map>
#include <memory>

namespace campaigns {

class CampaignBloc : public core::bloc::Bloc<CampaignState> {
 public:
  static constexpr qint64 limit = 100;
  static constexpr qint64 maxOffset = 100000;

  // Without a repository the list builds its own chain over the app's storage.
  explicit CampaignBloc(std::shared_ptr<CampaignRepository> repository = nullptr, QObject* parent = nullptr);

  // Read by the page's scroll trigger.
  const std::vector<entities::Campaign>& allCampaigns() const { return allCampaigns_; }
  qint64 pageOffset() const { return pageOffset_; }

 private:
  QCoro::Task<> onLoadCampaigns(LoadCampaigns e);
  void onUpdateFilters(const UpdateFilters& e);
  void onClearFilters();
  void onResetFilters();
  QCoro::Task<> onStartOrStop(QString campaignId, bool start);
  QCoro::Task<> onLoadMoreCampaigns();
  void onSearchEvent(const SearchEvent& e);
  // Appends the pages that are next in offset order.
  void appendReadyPages();
  void emitError(const QString& message);

  std::shared_ptr<CampaignRepository> repository_;
  qint64 pageOffset_ = 0;
  std::vector<entities::Campaign> allCampaigns_;
  quint64 generation_ = 0;
  qint64 nextAppendOffset_ = limit;
  std::map<qint64, std::vector<entities::Campaign>> arrivedPages_;
};

}  // namespace campaigns
