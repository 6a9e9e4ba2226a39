#pragma once
// Paints the live feed's cards (LiveFeedItem: the top part with both parties above the
// bottom band with direction, start time, time text and the action area) without a
// widget per card, and tells which of a card's buttons a click hit.

#include "features/calls/live_feed/domain/mwb_rules.h"

#include <QStyledItemDelegate>
#include <functional>

namespace live_feed {

class LiveFeedCardDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  enum class Button { none, monitor, whisper, barge, deskPhone, notes };

  struct Rules {
    std::function<MwbViewer()> viewer;
    // The notes button of the user's own desk-phone call is shown.
    std::function<bool(const entities::LiveFeed&)> showsNotes;
  };

  explicit LiveFeedCardDelegate(Rules rules, QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  static QRect cardRect(const QRect& row);
  // Where a button sits on a card; empty when the card has no such button.
  QRect buttonRect(const QRect& card, const entities::LiveFeed& f, Button which) const;
  Button buttonAt(const QRect& row, const entities::LiveFeed& f, const QPoint& pos) const;
  static QString tooltip(Button which);
  static QString mwbType(Button which);  // "Monitor", "Whisper", "Barge"; empty otherwise

 Q_SIGNALS:
  void buttonClicked(int row, live_feed::LiveFeedCardDelegate::Button which);

 protected:
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

 private:
  Rules rules_;
};

}  // namespace live_feed
