#pragma once
// The tiles of a campaign's Live, Past and Upcoming lists, drawn by one delegate over
// one model (no widget per row). A call in progress with a known answer time shows
// a running timer; one shared one-second tick on the time seam repaints the visible
// tiles, and stops while no such tile is shown.

#include "core/time/clock.h"
#include "entities/campaign_call.h"
#include "entities/upcoming_call.h"
#include "features/campaigns/presentation/bloc/campaign_detail_state.h"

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

// The monitor, whisper and barge menu: its entries in order, and the mode text each sends.
enum class MWBOptions { monitor, whisper, barge };
QString mwbText(MWBOptions o);
// The menu is offered only with the company's setting, on a call in progress that is
// not on a desk phone.
bool mwbMenuEnabled(const CampaignCall& c, bool isMWBSettings);
// What a menu entry sends for a call; the campaign id stays empty.
MWBCampaignEvent mwbEventFor(const CampaignCall& c, MWBOptions o);

class CampaignCallTiles : public QStyledItemDelegate {
  Q_OBJECT
 public:
  CampaignCallTiles(bool isAgent, QAbstractItemView* view, bool isMWBSettings = false);
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // Starts or stops the shared tick as running timers come and go.
  void refreshTicker();
  bool ticking() const { return ticker_.isActive(); }
  // The menu button of the wider tile at `tile` (the tile's rectangle in the view).
  QRect menuRect(const QRect& tile) const;

 Q_SIGNALS:
  // The menu button of an enabled call tile was pressed; `button` in the viewport.
  void menuRequested(int row, QRect button);

 protected:
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

 private:
  void paintAgentTile(QPainter* p, const QRect& rect, const CampaignTileModel& m, int row) const;
  void paintAdminTile(QPainter* p, const QRect& rect, const CampaignTileModel& m, int row) const;

  bool isAgent_;
  bool isMWBSettings_;
  QPointer<QAbstractItemView> view_;
  core::time::Timer ticker_;
};

}  // namespace campaigns
