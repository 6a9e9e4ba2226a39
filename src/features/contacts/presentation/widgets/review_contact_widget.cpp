/*
 * Shows one contact as a fixed-height row and offers its actions in a pop-up menu. The menu
 * entries are worked out once, in the constructor, from the contact and the viewer, and they
 * decide whether there is a menu button at all. A click on it runs openMenu, a picked entry runs
 * choose, and choose calls one of the owner's callbacks. The row changes nothing in the contact
 * itself.
 */
#include "features/contacts/presentation/widgets/review_contact_widget.h"
#include "components/popup_placement.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include "components/icon.h"
#include "components/icon_tap.h"
#include "components/style.h"
#include "resources/review_merge_style.h"
#include "utils/contact_color.h"
#include "widgets/app_avatar.h"

namespace contacts {

namespace S = AppReviewMergeStyle;
namespace T = AppReviewMergeText;

ReviewContactWidget::ReviewContactWidget(entities::Contact contact, const ContactViewer& viewer, Actions actions,
                                         QWidget* parent)
    : QWidget(parent), contact_(std::move(contact)), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("reviewContactRow"));
  setAccessibleName(QStringLiteral("Contact list item ") + contact_.id);
  setFixedHeight(S::rowHeight);
  // The parameter has been moved from by now, so everything below must read contact_.
  entries_ = reviewMenuEntries(contact_, viewer);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(S::sideMargin, 0, S::sideMargin, 0);
  row->setSpacing(S::rowGap);
  QWidget* avatar = contactAvatar(contactRowInitials(contact_), S::avatar);
  avatar->setParent(this);
  row->addWidget(avatar, 0, Qt::AlignVCenter);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->setContentsMargins(0, 0, 0, 0);
  auto* nameRow = new QHBoxLayout;
  nameRow->setSpacing(4);
  const bool deleted = contact_.isDeleted();
  auto* name = ui::styledLabel(reviewRowName(contact_), deleted ? T::deletedName() : T::name(), this);
  name->setObjectName(QStringLiteral("reviewName"));
  nameRow->addWidget(name);
  auto* person = new QLabel(this);
  person->setObjectName(QStringLiteral("reviewPersonIcon"));
  // The deleted colour wins over the contact's own; absent link or entity values go in as empty
  // strings.
  const Argb tint = deleted ? S::deletedIcon
                            : utils::ContactColor::getContactColor(contact_.deeplinkUrl.value_or(QString()),
                                                            contact_.entity.value_or(QString()));
  person->setPixmap(ui::icon(QStringLiteral("assets/images/ic_user24.svg"), S::personIcon, S::personIcon, tint,
                             devicePixelRatioF()));
  nameRow->addWidget(person);
  // Similar contacts often share the name: the number and the company tell them apart.
  if (const QString detail = reviewRowDetail(contact_); !detail.isEmpty()) {
    auto* extra = ui::styledLabel(detail, T::line(), this);
    extra->setObjectName(QStringLiteral("reviewDetail"));
    // The detail comes from contact data, so markup in it is shown literally.
    extra->setTextFormat(Qt::PlainText);
    nameRow->addSpacing(4);
    nameRow->addWidget(extra, 1);
  }
  // Without a detail this keeps the name and the icon together at the left.
  nameRow->addStretch(1);
  texts->addLayout(nameRow);
  auto* type = ui::styledLabel(contactTypeLine(contact_), T::line(), this);
  type->setObjectName(QStringLiteral("reviewTypeLine"));
  texts->addWidget(type);
  auto* creator = ui::styledLabel(contactCreatorLine(contact_), T::line(), this);
  creator->setObjectName(QStringLiteral("reviewCreatorLine"));
  texts->addWidget(creator);
  row->addLayout(texts, 1);

  if (!entries_.empty()) {
    menuButton_ = new IconTap(QStringLiteral("assets/images/ic_more_vertical.svg"), QSize(S::menuIcon, S::menuIcon),
                              QSize(S::menuButton, S::menuButton), std::nullopt, this);
    menuButton_->setObjectName(QStringLiteral("reviewMenuButton"));
    menuButton_->setAccessibleName(contact_.isCRM() ? QStringLiteral("icbtnCallActivityKebabMenu")
                                                    : QStringLiteral("icbtnReviewSimilarContactKebabMenu"));
    connect(menuButton_, &QAbstractButton::clicked, this, [this] { openMenu(); });
    row->addWidget(menuButton_, 0, Qt::AlignVCenter);
  }
}

QMenu* ReviewContactWidget::openMenu() {
  // No entries also means no menu button was made, and the placing below needs menuButton_, so
  // this check has to stay first.
  if (entries_.empty()) return nullptr;
  // Closing an earlier menu also deletes it, through WA_DeleteOnClose, so menus do not pile up as
  // children of the row.
  if (menu_) menu_->close();
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("reviewRowMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setMinimumWidth(S::menuWidth);
  menu->setFont(ui::font(T::menuEntry()));
  for (const ReviewMenuEntry& e : entries_) {
    QAction* a = menu->addAction(
        QIcon(ui::icon(e.asset, e.iconSize, e.iconSize, AppColors::black, devicePixelRatioF())), e.label);
    // Copied for the handler, as the loop's reference does not outlive this call.
    const ReviewMenuValue value = e.value;
    connect(a, &QAction::triggered, this, [this, value] { choose(value); });
  }
  // Each arg call fills the lowest placeholders still open, so the order of the calls matters: the
  // first takes %1 and %2, the two numbers take %3 and both uses of %4, and the last takes %5 and
  // %6.
  menu->setStyleSheet(QStringLiteral("QMenu{background:%1;border:1px solid %2;border-radius:6px;padding:0}"
                                     "QMenu::item{height:%3px;padding:0 12px 0 %4px}"
                                     "QMenu::icon{padding-left:%4px}"
                                     "QMenu::item:selected{background:%5;color:%6}")
                          .arg(ui::color(S::menuGround).name(), ui::color(S::menuBorder).name())
                          .arg(S::menuEntryHeight - 8)
                          .arg(S::menuIconGap)
                          .arg(ui::color(S::menuSelected).name(), ui::color(AppColors::black).name()));
  // Measured only after the entries, font and style sheet are set, because all of them affect the
  // size hint.
  const int width = std::max(S::menuWidth, menu->sizeHint().width());
  // Lines up the menu's right edge with the button's, just below it. For a button 32 wide and a
  // menu 200 wide, the left edge lies at -168 in the button's coordinates.
  const QPoint anchor = menuButton_->mapToGlobal(QPoint(menuButton_->width() - width, menuButton_->height()));
  menu_ = menu;
  ui::popupInsideWindow(menu, this, anchor);
  return menu;
}

void ReviewContactWidget::choose(ReviewMenuValue value) {
  // For a CRM contact the picked value plays no part: every entry leads to onCrm.
  if (contact_.isCRM()) {
    if (actions_.onCrm) actions_.onCrm();
    return;
  }
  // For other contacts, any value but mergeOrCrmEdit ends in onDelete, so a new kind of entry
  // needs its own branch ahead of that one. A callback that is not set makes the pick do nothing.
  if (value == ReviewMenuValue::mergeOrCrmEdit) {
    if (actions_.onMerge) actions_.onMerge();
  } else if (actions_.onDelete) {
    actions_.onDelete();
  }
}

}  // namespace contacts
