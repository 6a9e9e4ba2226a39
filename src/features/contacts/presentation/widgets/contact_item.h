#pragma once
// The rows of the contact list: a model over the published list and ContactItem, the
// delegate that paints each row (no widget per row) and tells which of its controls a
// click hit: the call icon, the menu button or the row itself.

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include "features/contacts/domain/shared_contact_list.h"

namespace contacts {

class ContactRowsModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { NameRole = Qt::UserRole + 1, InitialsRole, TypeLineRole, CreatorLineRole, ColorRole, KeyRole };
  explicit ContactRowsModel(QObject* parent = nullptr);
  // Keeps the list itself: its contacts are shared, not copied.
  void reset(const SharedContactList& list);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  const entities::Contact* contact(int row) const;
  const SharedContactList& contacts() const { return rows_; }

 private:
  SharedContactList rows_;
};

class ContactItem : public QStyledItemDelegate {
  Q_OBJECT
 public:
  enum class Part { row, call, menu };
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // Where a control sits in a row's rectangle, and what a point of the row hits.
  static QRect callRect(const QRect& row);
  static QRect menuRect(const QRect& row);
  static Part partAt(const QRect& row, const QPoint& pos);
};

}  // namespace contacts
