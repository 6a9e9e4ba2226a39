/*
 * Draws one month as a grid of whole weeks, marks the period in it and reports the day clicked.
 * The month shown decides everything else: showMonth() sets it, and the grid's first day, the
 * number of weeks and the widget's height follow from it. Painting, hit testing and dayRect() all
 * take their cells from gridCell(), so a day is clicked where it is drawn. A click does not change
 * the marks; they change when the owner calls setRange().
 */
#include "features/campaigns/presentation/widgets/range_calendar.h"

#include "components/icon_tap.h"
#include "components/style.h"
#include "core/time/date_time.h"
#include "resources/app_style.h"

#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

namespace campaigns {

namespace F = AppCampaignFilterStyle;

RangeCalendar::RangeCalendar(QDate focused, QWidget* parent) : QWidget(parent) {
  title_ = ui::styledLabel(QString(), F::month(), this);
  previous_ = new IconTap(QStringLiteral("assets/images/ic_previousChevron.svg"), QSize(16, 16), QSize(32, 32), AppColors::black, this);
  previous_->setAccessibleName(QStringLiteral("Previous month"));
  next_ = new IconTap(QStringLiteral("assets/images/ic_nextChevron.svg"), QSize(16, 16), QSize(32, 32), AppColors::black, this);
  next_->setAccessibleName(QStringLiteral("Next month"));
  connect(previous_, &IconTap::clicked, this, [this] { showMonth(month_.addMonths(-1)); });
  connect(next_, &IconTap::clicked, this, [this] { showMonth(month_.addMonths(1)); });
  // Comes last, since showMonth() writes to the title and both arrows.
  showMonth(focused);
}

// Changes the marks alone; the month shown stays, even when the period lies outside it.
void RangeCalendar::setRange(std::optional<QDate> first, std::optional<QDate> last) {
  first_ = first;
  last_ = last;
  update();
}

void RangeCalendar::showMonth(QDate day) {
  // Brings any day to the first of its month, within the limits: 15 March 1999 gives January 2000,
  // and 10 May 2100 gives January 2100.
  QDate m(day.year(), day.month(), 1);
  if (m < firstDay()) m = firstDay();
  if (m > lastDay()) m = QDate(lastDay().year(), lastDay().month(), 1);
  month_ = m;
  title_->setText(QLocale(QLocale::English).toString(month_, QStringLiteral("MMMM yyyy")));
  previous_->setEnabled(month_ > firstDay());
  // The last limit is itself a first of the month, so December 2099 can still page on, while
  // January 2100 cannot.
  next_->setEnabled(month_.addMonths(1) <= lastDay());
  // The height is fixed to the month's own number of weeks, so it has to be set again at each
  // change of month.
  setMinimumHeight(sizeHint().height());
  setMaximumHeight(sizeHint().height());
  updateGeometry();
  update();
}

// The weeks the month spans: five mostly, four or six at times.
int RangeCalendar::weeks() const {
  // Counts from the grid's first Sunday to the end of the month and rounds up to weeks: February
  // 2026 starts on a Sunday, (28 + 6) / 7 = 4; August 2026 starts on a Saturday, 6 + 31 = 37 days,
  // (37 + 6) / 7 = 6.
  const qint64 days = gridStart().daysTo(month_.addMonths(1));
  return static_cast<int>((days + 6) / 7);
}

QSize RangeCalendar::sizeHint() const { return QSize(360, F::calendarHeader + F::weekdayRow + weeks() * F::dayRow); }

void RangeCalendar::resizeEvent(QResizeEvent*) {
  title_->setGeometry(8, 0, width() - 80, F::calendarHeader);
  previous_->setGeometry(width() - 72, (F::calendarHeader - 32) / 2, 32, 32);
  next_->setGeometry(width() - 36, (F::calendarHeader - 32) / 2, 32, 32);
}

// Weeks start on Sunday, as the user's locale (en-US) has them.
QDate RangeCalendar::gridStart() const { return month_.addDays(-(month_.dayOfWeek() % 7)); }

// Pixels left over by the division are split between the sides: at a width of 360 a cell is 51
// wide and the grid starts at 1. Index 8 is the second column of the second week.
QRect RangeCalendar::gridCell(int index) const {
  const int cellWidth = width() / 7;
  const int left = (width() - 7 * cellWidth) / 2;
  return QRect(left + (index % 7) * cellWidth, F::calendarHeader + F::weekdayRow + (index / 7) * F::dayRow, cellWidth,
               F::dayRow);
}

QRect RangeCalendar::dayRect(QDate day) const {
  const qint64 index = gridStart().daysTo(day);
  if (index < 0 || index >= 7 * weeks()) return {};
  return gridCell(static_cast<int>(index));
}

void RangeCalendar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  static const char* const weekdays[] = {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};
  p.setFont(ui::font(F::weekday()));
  p.setPen(ui::color(AppColors::grey));
  for (int i = 0; i < 7; ++i) {
    QRect r = gridCell(i);
    r.moveTop(F::calendarHeader);
    r.setHeight(F::weekdayRow);
    p.drawText(r, Qt::AlignCenter, QString::fromLatin1(weekdays[i]));
  }
  const core::DateTime now = core::DateTime::now();
  const QDate today(now.year(), now.month(), now.day());
  const QDate start = gridStart();
  for (int i = 0; i < 7 * weeks(); ++i) {
    const QDate d = start.addDays(i);
    const QRect cell = gridCell(i);
    // The month number alone is enough, as the grid reaches less than a week into each
    // neighbouring month.
    const bool inMonth = d.month() == month_.month();
    const bool isFirst = first_ && d == *first_;
    const bool isLast = last_ && d == *last_;
    const bool inside = first_ && last_ && d > *first_ && d < *last_;
    const int band = F::dayDiameter;
    // QRect::center() takes the upper of two middle pixels, which the 1 makes up for: a band of 32
    // in a cell of 40 starts at 19 - 16 + 1 = 4, leaving 4 on both sides.
    const QRect bandRect(cell.left(), cell.center().y() - band / 2 + 1, cell.width(), band);
    // A period of one day, or one with an end still open, gets its circle without a band.
    if (inMonth && (inside || ((isFirst || isLast) && first_ && last_ && *first_ != *last_))) {
      // The band between the ends, half a cell into each end.
      QRect r = bandRect;
      if (isFirst) r.setLeft(cell.center().x());
      if (isLast) r.setRight(cell.center().x());
      p.fillRect(r, ui::color(F::rangeFill));
    }
    const QRect circle(cell.center().x() - band / 2 + 1, cell.center().y() - band / 2 + 1, band, band);
    Argb ink = inMonth ? AppColors::black : F::outsideInk;
    // Matters inside a month too: 2 to 31 January 2100 belong to the month shown but lie past the
    // limit.
    if (d < firstDay() || d > lastDay()) ink = F::outsideInk;
    if (inMonth && (isFirst || isLast)) {
      p.setPen(Qt::NoPen);
      p.setBrush(ui::color(F::rangeEnd));
      p.drawEllipse(circle);
      ink = AppColors::white;
    } else if (d == today) {
      p.setPen(QPen(ui::color(F::todayRing), 1));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRectF(circle).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    p.setFont(ui::font(F::day(ink)));
    p.setPen(ui::color(ink));
    p.drawText(circle, Qt::AlignCenter, QString::number(d.day()));
  }
}

void RangeCalendar::mouseReleaseEvent(QMouseEvent* e) {
  const QDate start = gridStart();
  for (int i = 0; i < 7 * weeks(); ++i) {
    if (!gridCell(i).contains(e->position().toPoint())) continue;
    const QDate d = start.addDays(i);
    if (d < firstDay() || d > lastDay()) return;
    // The month is turned before the signal, so a slot that asks for focusedMonth() or dayRect()
    // gets the month of the clicked day. The day was worked out beforehand from the old grid.
    if (d.month() != month_.month()) showMonth(d);
    Q_EMIT dayClicked(d);
    return;
  }
}

}  // namespace campaigns
