#pragma once
// The tiles of a campaign's Live, Past and Upcoming lists, drawn by one delegate over
// one model (no widget per row). A call in progress with a known answer time shows
// a running timer; one shared one-second tick on the time seam repaints the visible
// tiles, and stops while no such tile is shown.

#include "core/time/clock.h"
#include "features/campaigns/data/models/campaign_call.h"
#include "features/campaigns/data/models/upcoming_call.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <functional>

class QAbstractItemView;

namespace campaigns {

class CampaignTileModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;
  void setCalls(const std::vector<CampaignCall>& calls);
  void setUpcoming(const std::vector<UpcomingCall>& upcoming);
  bool showsUpcoming() const { return upcomingMode_; }
  const CampaignCall& call(int row) const { return calls_[static_cast<size_t>(row)]; }
  const UpcomingCall& contact(int row) const { return upcoming_[static_cast<size_t>(row)]; }
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  bool upcomingMode_ = false;
  std::vector<CampaignCall> calls_;
  std::vector<UpcomingCall> upcoming_;
};

// The label of a call: its outcome, and for a call in progress with an answer time the
// time since then.
QString callStatusLabel(const CampaignCall& c, const core::DateTime& now);
bool hasRunningTimer(const CampaignCall& c);

class CampaignCallTiles : public QStyledItemDelegate {
  Q_OBJECT
 public:
  CampaignCallTiles(bool isAgent, QAbstractItemView* view);
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // Starts or stops the shared tick as running timers come and go.
  void refreshTicker();
  bool ticking() const { return ticker_.isActive(); }

 private:
  bool isAgent_;
  QPointer<QAbstractItemView> view_;
  core::time::Timer ticker_;
};

}  // namespace campaigns
