#pragma once
// Paints the rows of the history lists (CallItem and QueueCallItem cards and the day
// headers) without a widget per row, and tells which of a card's buttons a click hit.

#include <QStyledItemDelegate>

namespace call_activity {

class CallRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  enum class Button { none, call, message, menu };

  explicit CallRowDelegate(QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // The card inside a row's rectangle, and a button's place on it.
  static QRect cardRect(const QRect& row);
  static QRect buttonRect(const QRect& card, Button which);
  static Button buttonAt(const QRect& row, const QPoint& pos);
  // Where the direction icon sits on a card.
  static QRect iconRect(const QRect& card, bool queue);
  // A button's tooltip and its name for assistive technology.
  static QString tooltip(Button which);
  static QString accessibleName(Button which);

  // Acts as a click on a button of the row at `rowRect` in `view`.
  void press(int row, Button which, const QRect& rowRect, const QWidget* view);

 Q_SIGNALS:
  // A card's button was clicked; `anchor` is the button's bottom-left on the screen.
  void buttonClicked(int row, CallRowDelegate::Button which, QPoint anchor);

 protected:
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;
};

}  // namespace call_activity
