#pragma once
// The CAMPAIGNS page: the search box (debounced "campaign_debounce", 400 ms), the
// filter icon, and the campaign list with its states. Built from the list's state; it
// sends events and asks the route to open a campaign.

#include "core/time/clock.h"
#include "features/campaigns/presentation/bloc/campaign_bloc.h"
#include "features/campaigns/presentation/widgets/campaign_filter_sheet.h"
#include "features/campaigns/presentation/widgets/campaign_list_item.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QListView;
class QStackedWidget;
class QLabel;
class SearchBox;
class StatusStrip;

namespace campaigns {

class CampaignsPage : public QWidget {
  Q_OBJECT
 public:
  // Opens a campaign's detail; the detail calls back, once, with whether a stop was
  // confirmed there when it is left.
  using OpenDetail = std::function<void(const entities::Campaign&, std::function<void(bool campaignStopped)>)>;
  CampaignsPage(CampaignBloc& bloc, CampaignViewer viewer, OpenDetail openDetail, QWidget* parent = nullptr);
  ~CampaignsPage() override;

  // What the list area shows: "spinner", "empty", "list" or "nothing".
  QString listArea() const;
  QListView* list() const { return list_; }
  SearchBox* searchBox() const { return search_; }
  CampaignFilterWidget* filterIcon() const { return filter_; }
  CampaignListItem* rows() const { return rows_; }
  bool filtersInForce() const;
  // Rows show counts and Start/Stop by the viewer's roles: repainted when they change.
  void setViewer(CampaignViewer viewer);
  QString snackText() const;

  // Asks before starting or stopping the campaign of a row.
  void confirmStart(int row);
  void confirmStop(int row);
  void openRow(int row);

 private:
  void render(const CampaignState& s);
  void onSearchChanged(const QString& text);
  void loadMoreData();

  QPointer<CampaignBloc> bloc_;
  OpenDetail openDetail_;
  SearchBox* search_ = nullptr;
  CampaignFilterWidget* filter_ = nullptr;
  QStackedWidget* area_ = nullptr;
  QListView* list_ = nullptr;
  CampaignListModel* model_ = nullptr;
  CampaignListItem* rows_ = nullptr;
  StatusStrip* snack_ = nullptr;
  QString searchText_;
  core::time::Timer debounce_;
  core::time::Timer snackTimer_;
};

}  // namespace campaigns
