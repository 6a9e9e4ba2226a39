#pragma once
// One campaign's screen: its name, the Live, Past and Upcoming pills, the list of the
// selected tab, and the dialog of a refused monitor, whisper or barge request. It
// makes the tab and detail state holders for its visit and ends them with it.

#include "entities/campaign.h"
#include "features/campaigns/presentation/bloc/campaign_detail_bloc.h"

#include <QWidget>
#include <functional>
#include <memory>

class QListView;
class QStackedWidget;
class QHBoxLayout;

namespace campaigns {

class CampaignTileModel;
class CampaignCallTiles;

class CampaignDetailRoot : public QWidget {
  Q_OBJECT
 public:
  CampaignDetailRoot(entities::Campaign campaign, bool isAgent, CampaignDetailBloc::Sources sources,
                     std::function<void(bool campaignStopped)> onBack, QWidget* parent = nullptr);
  ~CampaignDetailRoot() override;

  CampaignDetailBloc& detail() { return *detail_; }
  CampaignDetailFilterBloc& tabs() { return *tabs_; }
  // "spinner", "empty", "list" or "nothing".
  QString listArea() const;
  QListView* list() const { return list_; }
  CampaignCallTiles* tiles() const { return tiles_; }
  void selectTab(int tab);  // 0 Live, 1 Past, 2 Upcoming

 private:
  void render(const CampaignDetailState& s);
  void renderPills();
  void loadMoreData();

  entities::Campaign campaign_;
  std::unique_ptr<CampaignDetailFilterBloc> tabs_;
  std::unique_ptr<CampaignDetailBloc> detail_;
  bool campaignStopped_ = false;
  QHBoxLayout* pills_ = nullptr;
  QStackedWidget* area_ = nullptr;
  QListView* list_ = nullptr;
  CampaignTileModel* model_ = nullptr;
  CampaignCallTiles* tiles_ = nullptr;
};

}  // namespace campaigns
