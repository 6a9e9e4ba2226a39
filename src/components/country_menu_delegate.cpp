/*
 * Draws a country row from the data roles that fill stores on its item: flag at the left, dial
 * code at the right if wanted, and the name in what remains. An item that did not go through fill
 * has no such data and shows neither flag nor text.
 */
#include "components/country_menu_delegate.h"

#include <QListWidgetItem>
#include <QPainter>

#include "components/country_flag.h"
#include "components/style.h"
#include "resources/contact_details_style.h"

namespace M = AppPhoneMenuStyle;

CountryMenuDelegate::CountryMenuDelegate(bool withDialCode, QObject* parent)
    : QStyledItemDelegate(parent), withDialCode_(withDialCode) {}

QSize CountryMenuDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return QSize(option.rect.width(), M::itemHeight);
}

void CountryMenuDelegate::fill(QListWidgetItem* item, const CountryCodeModel& c) {
  item->setData(kName, c.name);
  item->setData(kDialCode, c.dialCode);
  item->setData(kCode, c.code);
  // paint does not read this role; the item views' own keyboard search does.
  item->setData(Qt::DisplayRole, c.name);
}

void CountryMenuDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The view's painter serves other rows as well, so the font and pen set here are put back at the
  // end.
  p->save();
  const QRect r = option.rect;
  if (option.state & (QStyle::State_MouseOver | QStyle::State_Selected)) p->fillRect(r, ui::color(M::hover));
  int x = r.left() + M::sidePadding;
  const QPixmap flag = countryFlag(index.data(kCode).toString(), M::flagWidth, M::flagHeight, FlagSet::fourByThree);
  if (!flag.isNull()) p->drawPixmap(x, r.top() + (r.height() - M::flagHeight) / 2, flag);
  // Moves on even when there is no flag, so that all names start at the same x.
  x += M::flagWidth + M::gap;
  const QFont nameFont = ui::font(AppPhoneMenuText::name());
  const QFont codeFont = ui::font(AppPhoneMenuText::dialCode());
  const QString code = withDialCode_ ? index.data(kDialCode).toString() : QString();
  // The gap counts as part of the code's width. With a right edge of 299, padding 10, gap 8 and a
  // code 40 wide, this is 48 and the name ends at 241; the code, aligned right in its 48, leaves
  // the 8 free. Without a code the name runs up to the padding.
  const int codeWidth = code.isEmpty() ? 0 : QFontMetrics(codeFont).horizontalAdvance(code) + M::gap;
  const QRect nameRect(x, r.top(), r.right() - M::sidePadding - codeWidth - x, r.height());
  p->setFont(nameFont);
  p->setPen(ui::color(AppPhoneMenuText::name().color));
  p->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
              QFontMetrics(nameFont).elidedText(index.data(kName).toString(), Qt::ElideRight, nameRect.width()));
  if (!code.isEmpty()) {
    p->setFont(codeFont);
    p->setPen(ui::color(AppPhoneMenuText::dialCode().color));
    p->drawText(QRect(r.right() - M::sidePadding - codeWidth, r.top(), codeWidth, r.height()),
                Qt::AlignVCenter | Qt::AlignRight, code);
  }
  p->restore();
}
