/*
 * Serves contacts as texts and colours by role and paints them as rows without child widgets. The
 * model holds the published list and works out a role only when asked, from the contact at that
 * row; the delegate asks for these roles while it paints. The places of the call and menu controls
 * come from the same functions for painting and for hit testing, so partAt() agrees with the
 * screen as long as it gets the rectangle the row was painted in.
 */
#include "features/contacts/presentation/widgets/contact_item.h"

#include <QPainter>

#include "components/icon.h"
#include "components/style.h"
#include "features/contacts/domain/contact_row_rules.h"
#include "resources/contacts_style.h"
#include "utils/contact_color.h"

namespace contacts {

namespace S = AppContactsStyle;

ContactRowsModel::ContactRowsModel(QObject* parent) : QAbstractListModel(parent) {}

void ContactRowsModel::reset(const SharedContactList& list) {
  // The list changes between begin and end, so that attached views drop their old indexes. A
  // pointer from contact() must not be kept across this call, as its contact may go with the old
  // list.
  beginResetModel();
  rows_ = list;
  endResetModel();
}

// A flat list: only the invisible root has rows, so a valid parent gives 0.
int ContactRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

// A row out of range, also the -1 of an invalid index, gives null, which data() turns into an
// empty value.
const entities::Contact* ContactRowsModel::contact(int row) const {
  return row >= 0 && row < int(rows_.size()) ? &rows_[size_t(row)] : nullptr;
}

QVariant ContactRowsModel::data(const QModelIndex& index, int role) const {
  const entities::Contact* c = contact(index.row());
  if (!c) return {};
  switch (role) {
    case Qt::DisplayRole:
    case NameRole:
      return contactRowName(*c);
    case InitialsRole:
      return contactRowInitials(*c);
    case TypeLineRole:
      return contactTypeLine(*c);
    case CreatorLineRole:
      return contactCreatorLine(*c);
    case ColorRole:
      return utils::ContactColor::getContactColor(c->deeplinkUrl.value_or(QString()), c->entity.value_or(QString()));
    case KeyRole:
      // The row number keeps keys apart when an id stands in the list twice: id 7 in row 3 gives
      // "contact_7_3". A contact that moves to another row gets another key.
      return QStringLiteral("contact_") + c->id + u'_' + QString::number(index.row());
    case Qt::AccessibleTextRole:
      return QStringLiteral("Contact list item ") + c->id;
    default:
      return {};
  }
}

QSize ContactItem::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return QSize(option.rect.width(), S::contactRowHeight);
}

namespace {
// The area at the right end that holds both controls. QRect::right() is the last pixel inside,
// hence the + 1: in a row 400 wide from x = 0, a margin of 16 and an area 80 wide would give 399 -
// 16 - 80 + 1 = 304, which leaves pixels 384 to 399 free.
QRect trailing(const QRect& row) {
  return QRect(row.right() - S::sideMargin - S::trailingWidth + 1, row.top() + (row.height() - S::trailingHeight) / 2,
               S::trailingWidth, S::trailingHeight);
}
}  // namespace

QRect ContactItem::callRect(const QRect& row) {
  const QRect t = trailing(row);
  return QRect(t.left(), t.top() + (t.height() - S::callIcon) / 2, S::callIcon, S::callIcon);
}

QRect ContactItem::menuRect(const QRect& row) {
  const QRect t = trailing(row);
  return QRect(t.right() - S::menuButton + 1, t.top() + (t.height() - S::menuButton) / 2, S::menuButton, S::menuButton);
}

ContactItem::Part ContactItem::partAt(const QRect& row, const QPoint& pos) {
  // The call icon takes clicks up to 4 pixels beside it and 6 above or below. It is tested before
  // the menu, so it wins where the two areas meet.
  if (callRect(row).adjusted(-4, -6, 4, 6).contains(pos)) return Part::call;
  if (menuRect(row).contains(pos)) return Part::menu;
  return Part::row;
}

void ContactItem::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The painter is the view's and goes on to other rows, so its pen, brush, font and hints are put
  // back at the end.
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const QRect r = option.rect;
  const qreal dpr = p->device()->devicePixelRatioF();
  if (option.state & QStyle::State_MouseOver) p->fillRect(r, ui::color(S::rowHover));
  const QRect avatar(r.left() + S::sideMargin, r.top() + (r.height() - S::avatar) / 2, S::avatar, S::avatar);
  p->setPen(Qt::NoPen);
  p->setBrush(ui::color(S::avatarGround));
  p->drawEllipse(avatar);
  p->setFont(ui::font(AppContactsText::initials()));
  p->setPen(ui::color(S::avatarInk));
  p->drawText(avatar, Qt::AlignCenter, index.data(ContactRowsModel::InitialsRole).toString());

  const int textLeft = avatar.right() + S::rowGap;
  const int textRight = trailing(r).left() - S::rowGap;
  // A row too narrow for its fixed parts gives 0 here, not a negative width.
  const int width = std::max(0, textRight - textLeft);
  const QFont nameFont = ui::font(AppContactsText::name());
  const QFont subFont = ui::font(AppContactsText::subtitle());
  const QFontMetrics nm(nameFont), sm(subFont);
  // Three lines with 2 pixels between them: heights of 20 and 16 give 20 + 32 + 4 = 56, so in a
  // row 72 high the text would start 8 below the top.
  const int block = nm.height() + 2 * sm.height() + 4;
  int y = r.top() + (r.height() - block) / 2;
  // The name, then the person icon in the contact's CRM colour right after it.
  const QString name = nm.elidedText(index.data(ContactRowsModel::NameRole).toString(), Qt::ElideRight,
                                     std::max(0, width - S::personIcon - 4));
  p->setFont(nameFont);
  p->setPen(ui::color(AppColors::black));
  p->drawText(QRect(textLeft, y, width, nm.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
  // Measured on the shortened name. The icon's width and these 4 pixels were taken off before
  // shortening, so in a row with room for them the icon ends within the text column.
  const int iconX = textLeft + nm.horizontalAdvance(name) + 4;
  const Argb tint = Argb(index.data(ContactRowsModel::ColorRole).toUInt());
  p->drawPixmap(QRect(iconX, y + (nm.height() - S::personIcon) / 2, S::personIcon, S::personIcon),
                ui::icon(QStringLiteral("assets/images/ic_user24.svg"), S::personIcon, S::personIcon, tint, dpr));
  y += nm.height() + 2;
  p->setFont(subFont);
  p->setPen(ui::color(S::subtitleInk));
  for (int role : {int(ContactRowsModel::TypeLineRole), int(ContactRowsModel::CreatorLineRole)}) {
    p->drawText(QRect(textLeft, y, width, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                sm.elidedText(index.data(role).toString(), Qt::ElideRight, width));
    y += sm.height() + 2;
  }
  p->drawPixmap(callRect(r), ui::icon(QStringLiteral("assets/images/ic_call32.svg"), S::callIcon, S::callIcon,
                                      std::nullopt, dpr));
  // The whole button square takes the click, but only the smaller icon in its middle is drawn. The
  // centre of an even size is rounded down, hence the + 1: a button 32 wide at x = 0 has its
  // centre at 15, and an icon of 24 starts at 15 - 12 + 1 = 4.
  const QRect menu = menuRect(r);
  p->drawPixmap(QRect(menu.center().x() - S::menuIcon / 2 + 1, menu.center().y() - S::menuIcon / 2 + 1, S::menuIcon,
                      S::menuIcon),
                ui::icon(QStringLiteral("assets/images/ic_more_vertical.svg"), S::menuIcon, S::menuIcon, std::nullopt, dpr));
  p->setPen(ui::color(S::divider));
  // The divider starts under the text, not the avatar, and lies on the last pixel line inside the
  // row, where the next row does not paint over it.
  p->drawLine(textLeft, r.bottom(), r.right() - S::sideMargin, r.bottom());
  p->restore();
}

}  // namespace contacts
