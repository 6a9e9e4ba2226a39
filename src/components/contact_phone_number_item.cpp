/*
 * Shows a number with its label and an optional flag, and sorts presses into taps and holds. A
 * left press starts a timer; a release before it fires hands the number to onTap, while the timer
 * itself sets longPressed_, which voids the coming release, and opens the copy menu. A
 * context-menu event opens the same menu directly. Its entry passes the number to the given copy
 * function or to the system clipboard.
 */
#include "components/contact_phone_number_item.h"
#include "components/popup_placement.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "components/clipboard.h"
#include "components/country_flag.h"
#include "components/style.h"
#include "core/time/clock.h"
#include "loggers/log_output.h"
#include "resources/contacts_style.h"

namespace S = AppContactsStyle;

QString ContactPhoneNumberItem::processLocale(const QString& locale) {
  // The copy is needed because replace changes the string in place. "en_GB" becomes "en-GB", then
  // the parts "en" and "GB", and returns "gb". Even empty text splits into one part, so
  // removeFirst has something to take. With three parts the last two are joined: "zh_Hant_TW"
  // gives "hanttw".
  QStringList parts = QString(locale).replace(u'_', u'-').split(u'-');
  parts.removeFirst();
  return parts.join(QString()).toLower();
}

ContactPhoneNumberItem::ContactPhoneNumberItem(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  setObjectName(QStringLiteral("contactPhoneNumberItem"));
  setAutoFillBackground(true);
  setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, S::numberVertical, 0, S::numberVertical);
  row->setSpacing(0);
  const QString region = processLocale(options_.locale);
  // A corner radius of half the side turns the square flag into a circle.
  const QPixmap pix = region.isEmpty() ? QPixmap() : countryFlag(region, S::flag, S::flag, FlagSet::square, S::flag / 2.0);
  // Without a picture neither the label nor its gap is added, so the text starts at the left edge
  // and flag() stays null.
  if (!pix.isNull()) {
    flag_ = new QLabel(this);
    flag_->setObjectName(QStringLiteral("numberFlag"));
    flag_->setProperty("region", region);
    flag_->setPixmap(pix);
    flag_->setFixedSize(S::flag, S::flag);
    row->addWidget(flag_);
    row->addSpacing(S::flagGap);
  }
  auto* column = new QVBoxLayout;
  column->setSpacing(0);
  number_ = ui::styledLabel(options_.number, AppContactsText::number(), this);
  number_->setObjectName(QStringLiteral("numberText"));
  // Plain text keeps QLabel from reading markup in a stored number; the label below is treated
  // alike.
  number_->setTextFormat(Qt::PlainText);
  QLabel* label = ui::styledLabel(options_.label, AppContactsText::numberLabel(), this);
  label->setObjectName(QStringLiteral("numberLabel"));
  label->setTextFormat(Qt::PlainText);
  column->addWidget(number_);
  column->addWidget(label);
  row->addLayout(column, 1);
  setHighlight(false);
}

void ContactPhoneNumberItem::setHighlight(bool on) {
  QPalette pal = palette();
  // The Window colour shows because the constructor turned on autoFillBackground. With no valid
  // highlight colour both states are white.
  pal.setColor(QPalette::Window, on && options_.highlightColor.isValid() ? options_.highlightColor : ui::color(AppColors::white));
  setPalette(pal);
}

void ContactPhoneNumberItem::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  setHighlight(true);
  // Cleared on each left press, so an earlier hold cannot swallow this tap.
  longPressed_ = false;
  // Held long enough: the copy menu, and the release then taps nothing.
  hold_ = core::time::singleShot(std::chrono::milliseconds(kLongPressMs), this, [this] {
    longPressed_ = true;
    openCopyMenu();
  });
}

void ContactPhoneNumberItem::mouseReleaseEvent(QMouseEvent* e) {
  setHighlight(false);
  // The pointer must still be over the row, so dragging off before letting go calls the tap off.
  const bool tap = e->button() == Qt::LeftButton && !longPressed_ && rect().contains(e->position().toPoint());
  // Stops a hold still running, so a release after 300 of the 500 ms does not open the menu later.
  hold_.cancel();
  if (tap && options_.onTap) options_.onTap(options_.number);
}

void ContactPhoneNumberItem::contextMenuEvent(QContextMenuEvent* e) {
  e->accept();
  openCopyMenu();
}

QMenu* ContactPhoneNumberItem::openCopyMenu() {
  // Beside the number text: right of its last character, level with its top, so the
  // number and its label stay readable.
  const int textWidth = number_->fontMetrics().horizontalAdvance(options_.number);
  // The label may be wider or narrower than its text. Text of 90 in a label of 200 puts the menu
  // at 90 plus the gap; in a label of 60 it is put at 60 plus the gap.
  const QPoint at = number_->mapToGlobal(QPoint(std::min(textWidth, number_->width()) + S::flagGap, 0));
  loggers::printLine(QStringLiteral("Widget position: %1 %2").arg(at.x()).arg(at.y()));
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("copyMenu"));
  // The menu deletes itself on closing, so the returned pointer must not be kept beyond that; each
  // opening builds a new one.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setFont(ui::font(AppContactsText::menuEntry()));
  menu->setStyleSheet(QStringLiteral("QMenu{background:%1;border:1px solid %2;border-radius:6px;padding:0}"
                                     "QMenu::item{height:%3px;padding:0 16px}QMenu::item:selected{background:%4}")
                          .arg(ui::color(S::menuGround).name(), ui::color(S::menuBorder).name())
                          .arg(S::menuEntryHeight - 8)
                          .arg(ui::color(S::rowHover).name()));
  QAction* copy = menu->addAction(QStringLiteral("Copy"));
  copy->setData(0);
  connect(copy, &QAction::triggered, this, [this] {
    if (options_.copy)
      options_.copy(options_.number);
    else
      ui::copyToClipboard(options_.number);
  });
  ui::popupInsideWindow(menu, this, at);
  return menu;
}
