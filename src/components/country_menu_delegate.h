#pragma once
// One country row of the country menus (the phone-number field's, the contact form's
// drop-down): the 4:3 flag, the name and, when asked for, the dialling code in grey.

#include <QStyledItemDelegate>

#include "models/country_code_model.h"

class QListWidgetItem;

class CountryMenuDelegate : public QStyledItemDelegate {
 public:
  enum Role { kName = Qt::UserRole, kDialCode, kCode };
  CountryMenuDelegate(bool withDialCode, QObject* parent);
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  static void fill(QListWidgetItem* item, const CountryCodeModel& country);

 private:
  bool withDialCode_;
};
