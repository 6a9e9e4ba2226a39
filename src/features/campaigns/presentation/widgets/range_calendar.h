#pragma once
// A month calendar that marks a period of days: a month title with arrows to page, the
// week-day row and the weeks of the month. Clicks are only reported; the owner keeps the
// period and hands it back. Days before 1 January 2000 or after 1 January 2100 take no
// clicks.

#include <QDate>
#include <QWidget>
#include <optional>

class IconTap;
class QLabel;

namespace campaigns {

class RangeCalendar : public QWidget {
  Q_OBJECT
 public:
  explicit RangeCalendar(QDate focused, QWidget* parent = nullptr);

  void setRange(std::optional<QDate> first, std::optional<QDate> last);
  // The first day of the month shown.
  QDate focusedMonth() const { return month_; }
  void showMonth(QDate day);
  // Where a day of the month shown stands; empty for a day not shown.
  QRect dayRect(QDate day) const;
  QSize sizeHint() const override;

  static QDate firstDay() { return QDate(2000, 1, 1); }
  static QDate lastDay() { return QDate(2100, 1, 1); }

 Q_SIGNALS:
  void dayClicked(QDate day);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QDate gridStart() const;
  int weeks() const;
  QRect gridCell(int index) const;

  QDate month_;
  std::optional<QDate> first_;
  std::optional<QDate> last_;
  QLabel* title_ = nullptr;
  IconTap* previous_ = nullptr;
  IconTap* next_ = nullptr;
};

}  // namespace campaigns
