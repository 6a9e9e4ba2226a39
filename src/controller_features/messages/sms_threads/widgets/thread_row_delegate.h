#pragma once
// Paints one row of the threads list: its part of the bordered card, the avatar, the
// title and last message, the date text and the unread badge. Taps report the row.

#include "controller_features/legacy_models/ql_thread.h"
#include "core/time/date_time.h"

#include <QStyledItemDelegate>
#include <QTime>
#include <functional>

namespace messages {

class ThreadRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit ThreadRowDelegate(std::function<QString(const legacy_models::QlThread&)> initials, QObject* parent = nullptr);
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

  // The date text of a row: none without a time, the month and day before today,
  // else the locale's hour and minute.
  static QString dateText(const legacy_models::QlThread& thread, const core::DateTime& now);
  // The badge's text ("99+" from 100 on) and its side padding.
  static QString badgeText(qint64 count);
  // The locale's hour and minute ("jm").
  static QString hourMinute(const QTime& time);
  static int badgeSidePadding(qint64 count);
  // The title: the mapped contact's name, else the formatted name.
  static QString title(const legacy_models::QlThread& thread);

 Q_SIGNALS:
  void rowTapped(int row);

 private:
  std::function<QString(const legacy_models::QlThread&)> initials_;
};

}  // namespace messages
