#pragma once
// The CAMPAIGNS page: the search box (debounced "campaign_debounce", 400 ms), the
// filter icon, and the campaign list with its states. Built from the list's state; it
// sends events and asks the route to open a campaign.

#include "core/time/clock.h"
#include "features/campaigns/presentation/bloc/campaign_bloc.h"
#include "features/campaigns/presentation/widgets/campaign_list_item.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QListView;
class QStackedWidget;
class QLabel;
class SearchBox;
class IconTap;
class StatusStrip;

namespace campaigns {

class CampaignsPage : public QWidget {
  Q_OBJECT
 public:
  CampaignsPage(CampaignBloc& bloc, CampaignViewer viewer, std::function<void(const entities::Campaign&)> openDetail,
                QWidget* parent = nullptr);
  ~CampaignsPage() override;

  // What the list area shows: "spinner", "empty", "list" or "nothing".
  QString listArea() const;
  QListView* list() const { return list_; }
  SearchBox* searchBox() const { return search_; }
  IconTap* filterIcon() const { return filter_; }
  CampaignListItem* rows() const { return rows_; }
  bool filtersInForce() const;
  QString snackText() const;

  // Asks before starting or stopping the campaign of a row.
  void confirmStart(int row);
  void confirmStop(int row);

 Q_SIGNALS:
  void filterTapped();

 private:
  void render(const CampaignState& s);
  void onSearchChanged(const QString& text);
  void loadMoreData();

  QPointer<CampaignBloc> bloc_;
  std::function<void(const entities::Campaign&)> openDetail_;
  SearchBox* search_ = nullptr;
  IconTap* filter_ = nullptr;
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
