#pragma once
// The rows of the campaign list, drawn by one delegate over a list model (no widget
// per row): initials, name, status badge, the counts the role sees, and the Start or
// Stop control where the role and the campaign's dates allow.

#include "entities/campaign.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <functional>
#include <vector>

namespace campaigns {

// Who looks at the list.
struct CampaignViewer {
  bool isAgent = false;
  bool isAdmin = false;
  bool isSupervisor = false;
  QString role() const {
    if (isAdmin) return QStringLiteral("ADMIN");
    if (isSupervisor) return QStringLiteral("SUPERVISOR");
    if (isAgent) return QStringLiteral("AGENT");
    return {};
  }
};

class CampaignListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;
  // Appends when the new list extends the shown one, else resets.
  void setCampaigns(const std::vector<entities::Campaign>& list);
  const entities::Campaign& at(int row) const { return campaigns_[static_cast<size_t>(row)]; }
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(campaigns_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  std::vector<entities::Campaign> campaigns_;
};

// Status badge text: "Active", "Draft" or "Inactive".
QString campaignStatusText(const entities::Campaign& c);

class CampaignListItem : public QStyledItemDelegate {
  Q_OBJECT
 public:
  enum class Control { none, start, stop };
  CampaignListItem(CampaignViewer viewer, std::function<core::DateTime()> now, QObject* parent = nullptr);
  // The user's roles can arrive after the page opened (the user record is still loading).
  void setViewer(CampaignViewer viewer) { viewer_ = viewer; }
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  // The control a row shows, and where.
  Control controlOf(const entities::Campaign& c) const;
  QRect controlRect(const QRect& row) const;

 Q_SIGNALS:
  void startPressed(int row);
  void stopPressed(int row);
  void rowTapped(int row);

 private:
  CampaignViewer viewer_;
  std::function<core::DateTime()> now_;
};

}  // namespace campaigns
