#pragma once
// One campaign's screen: its name, the Live, Past and Upcoming pills, the list of the
// selected tab, and the dialog of a refused monitor, whisper or barge request. It
// makes the tab and detail state holders for its visit and ends them with it.

#include "entities/campaign.h"
#include "features/campaigns/presentation/bloc/campaign_detail_bloc.h"
#include "features/campaigns/presentation/widgets/campaign_call_tiles.h"

#include <QWidget>
#include <functional>
#include <memory>

class QListView;
class QStackedWidget;
class QHBoxLayout;
class DialogLayer;

namespace campaigns {

class CampaignTileModel;
class CampaignCallTiles;
class CampaignInfoPanel;

class CampaignDetailRoot : public QWidget {
  Q_OBJECT
 public:
  struct Viewer {
    bool isAgent = false;
    bool isMWBSettings = false;  // the company lets managers monitor, whisper and barge
  };
  CampaignDetailRoot(entities::Campaign campaign, Viewer viewer, CampaignDetailBloc::Sources sources,
                     std::function<void(bool campaignStopped)> onBack, QWidget* parent = nullptr);
  ~CampaignDetailRoot() override;

  CampaignDetailBloc& detail() { return *detail_; }
  CampaignDetailFilterBloc& tabs() { return *tabs_; }
  // "spinner", "empty", "list" or "nothing".
  QString listArea() const;
  QListView* list() const { return list_; }
  CampaignCallTiles* tiles() const { return tiles_; }
  void selectTab(int tab);  // 0 Live, 1 Past, 2 Upcoming
  // The app bar's info icon: the panel with the numbers of this moment.
  CampaignInfoPanel* showInfo();
  // The monitor, whisper and barge menu of a call tile, and what choosing an entry sends.
  DialogLayer* openMWBMenu(int row, QRect button);
  void chooseMWB(int row, MWBOptions option);
  bool campaignStopped() const { return campaignStopped_; }
  // The app bar's back control.
  void back();

 private:
  void render(const CampaignDetailState& s);
  void renderPills();
  void loadMoreData();

  entities::Campaign campaign_;
  Viewer viewer_;
  std::function<void(bool)> onBack_;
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
