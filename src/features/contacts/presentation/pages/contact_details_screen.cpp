/*
 * Builds the page of one contact from the detail bloc's state and starts calls and messages from
 * it. A new state makes render throw the whole body away and build it again, so pointers to tiles
 * and to the CRM button hold only until the next state. The two tiles go through tap, which acts
 * at once on a single number and otherwise offers a menu; the number rows call directly. The
 * handlers take an index, not a number, and look it up in the state of that moment. Everything
 * outside the screen is reached through ports, each tested before use.
 */
#include "features/contacts/presentation/pages/contact_details_screen.h"
#include "components/popup_placement.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "bloc/browser_extension_bloc.h"
#include "components/contact_list_builder.h"
#include "components/contact_phone_number_item.h"
#include "components/country_flag.h"
#include "components/icon.h"
#include "components/scroll_page.h"
#include "components/style.h"
#include "features/contacts/presentation/widgets/contact_info_block.h"
#include "loggers/app_logger.h"
#include "models/participant.h"
#include "resources/contact_details_style.h"
#include "utils/phone_number_formatter.h"
#include "widgets/labels.h"

#include <iostream>

namespace contacts {

namespace S = AppContactDetailsStyle;
namespace T = AppContactDetailsText;

namespace {

const QString kCallIcon = QStringLiteral("assets/images/call24.svg");
const QString kSmsIcon = QStringLiteral("assets/images/message24.svg");
const QString kEmailIcon = QStringLiteral("assets/images/email.svg");

// Treats a missing text and an empty one alike, so callers may dereference the value after a true
// answer.
bool filled(const std::optional<QString>& s) { return s && !s->isEmpty(); }

QLabel* plain(const QString& text, const AppTextStyle& style, QWidget* parent, const char* name = nullptr) {
  QLabel* l = ui::styledLabel(text, style, parent);
  l->setTextFormat(Qt::PlainText);  // names, companies and addresses come from the network
  l->setWordWrap(true);
  if (name) l->setObjectName(QString::fromLatin1(name));
  return l;
}

std::optional<QString> localeOf(const QString& number) {
  try {
    return utils::PhoneNumberFormatter::getLocale(number);
  } catch (const std::exception&) {
    return std::nullopt;  // no user's locale yet: no flag
  }
}

QString formatted(const QString& number) {
  try {
    return utils::PhoneNumberFormatter::formatPhoneNumber(number);
  } catch (const std::exception&) {
    // A number that cannot be formatted is shown as it came, so its row or menu entry is never
    // lost.
    return number;
  }
}

// One number of a tile menu: the flag (20 wide in a 30 high box), 12, the number.
QWidget* menuRow(const QString& number, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("tileMenuItem"));
  row->setFixedHeight(S::menuItemHeight);
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(S::menuSidePadding, 0, S::menuSidePadding, 0);
  l->setSpacing(S::menuFlagGap);
  // Without a matching flag no label is added, and the number moves up to the side padding.
  const QString flagName = ContactDetailsScreen::menuFlagName(number);
  const QPixmap flag = countryFlag(flagName, S::menuFlagWidth, S::menuFlagHeight, FlagSet::fourByThree);
  if (!flag.isNull()) {
    auto* f = new QLabel(row);
    f->setObjectName(QStringLiteral("tileMenuFlag"));
    f->setFixedSize(S::menuFlagWidth, S::menuFlagBox);
    f->setAlignment(Qt::AlignCenter);
    f->setPixmap(flag);
    l->addWidget(f);
  }
  l->addWidget(plain(formatted(number), T::menuNumber(), row, "tileMenuNumber"), 1);
  return row;
}

// The participant of a call to the contact on that number. A service-kept contact may
// hold its numbers only as structured entries; the participant needs a plain one.
Json callParticipant(const entities::Contact& contact, const QString& number) {
  // The contact goes as it is when it already has plain numbers, or when there is no number to
  // add. Otherwise a copy carrying just the tapped number is used, and the contact in the state
  // stays unchanged.
  if (!contact.phoneNumbers.isEmpty() || number.isEmpty())
    return models::Participant::makeCallParticipant(contact, number);
  return models::Participant::makeCallParticipant(contact.copyWith(QStringList{number}), number);
}

}  // namespace

// ---------------------------------------------------------------------------------

ButtonBody::ButtonBody(const QString& iconAsset, Argb iconColor, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), icon_(iconAsset), iconColor_(iconColor), onTap_(std::move(onTap)) {
  // The height is fixed and the width expands, which lets the two tiles share their row equally.
  setFixedHeight(S::tileHeight);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ButtonBody::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void ButtonBody::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

// An unaccepted press would pass to the parent widget, and the release would then not come to this
// tile.
void ButtonBody::mousePressEvent(QMouseEvent* e) { e->accept(); }

void ButtonBody::mouseReleaseEvent(QMouseEvent* e) {
  // Counts as a tap only if the left button is let go over the tile, so dragging off it cancels.
  // The callback is the last thing done here because it may lead to the tile being replaced.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
}

void ButtonBody::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Drawn one pixel inside the widget, leaving room for the hover border, which is centred on the
  // outline.
  const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
  p.setBrush(ui::color(S::tileGround));
  if (hovered_) p.setPen(QPen(ui::color(S::tileHoverInk), S::tileHoverBorder));
  else p.setPen(Qt::NoPen);
  p.drawRoundedRect(r, S::tileRadius, S::tileRadius);
  const QPixmap icon = ui::icon(icon_, S::tileIcon, S::tileIcon, iconColor_, devicePixelRatioF());
  p.drawPixmap((width() - S::tileIcon) / 2, (height() - S::tileIcon) / 2, icon);
}

// ---------------------------------------------------------------------------------

QString ContactDetailsScreen::entryNumber(const entities::NonCrmPhonesTypes& phone) {
  // The international form wins when both are set; an entry with neither gives an empty text.
  if (phone.e164number) return *phone.e164number;
  if (phone.number) return *phone.number;
  return QString();
}

// The line depends on the contact's type. For an entity "Sales", "Private" gives "Sales | " and
// the creator's name, "Shared" gives "Sales (Shared)", and other types or none give "Sales".
QString ContactDetailsScreen::entityLine(const entities::Contact& c) {
  if (!filled(c.entity)) return QString();
  const QString type = c.type.value_or(QString());
  if (type == QLatin1String("Private")) return *c.entity + QStringLiteral(" | ") + c.createdByUserName.value_or(QString());
  if (type == QLatin1String("Shared")) return *c.entity + QStringLiteral(" (") + type + QLatin1Char(')');
  return *c.entity;
}

// Cuts the country out of the number's locale: "en_GB" becomes "en-gb" and then "gb". A locale
// without a separator, or none at all, gives an empty name.
QString ContactDetailsScreen::menuFlagName(const QString& number) {
  QString name = localeOf(number).value_or(QString()).toLower();
  name.replace(QLatin1Char('_'), QLatin1Char('-'));
  const qsizetype dash = name.indexOf(QLatin1Char('-'));
  return dash < 0 ? QString() : name.mid(dash + 1);
}

ContactDetailsScreen::ContactDetailsScreen(ContactDetailBloc& detail, bloc::BrowserExtensionBloc* extension,
                                           ContactDetailsPorts ports, QWidget* parent)
    : QWidget(parent), detail_(detail), extension_(extension), ports_(std::move(ports)) {
  setObjectName(QStringLiteral("contactDetailsScreen"));
  KAppBar::Options bar;
  bar.title = QStringLiteral("VIEW CONTACT");
  bar.centreTitle = true;
  bar.backAction = [this] {
    if (ports_.back) ports_.back();
  };
  const ScrollPage page = buildScrollPage(this, bar, S::background, QMargins(S::sideMargin, 0, S::sideMargin, 0));
  // Must be set before the first render, which puts the body into this column.
  column_ = page.column;
  // Later states come through this listener; the direct render call below shows the state the bloc
  // already has.
  detail_.listen(this, [this](const ContactDetailState& s) { render(s); });
  if (extension_)
    extension_->listen(this, [](const bloc::BrowserExtensionState& s) {
      if (s.kind == bloc::BrowserExtensionStateKind::Error)
        std::cout << "Browser extension error: " << s.error.toStdString() << std::endl;
    });
  render(detail_.state());
  if (ports_.screenView) ports_.screenView(QStringLiteral("View Contact Details"));
}

// Lists the phones in their stored order. A null entry becomes an empty phone instead of being
// skipped, so positions here match those in the contact. Until a contact is loaded the list is
// empty.
std::vector<entities::NonCrmPhonesTypes> ContactDetailsScreen::phones() const {
  std::vector<entities::NonCrmPhonesTypes> out;
  if (!detail_.state().isLoaded() || !detail_.state().contact->phones) return out;
  for (const auto& p : *detail_.state().contact->phones) out.push_back(p.value_or(entities::NonCrmPhonesTypes{}));
  return out;
}

void ContactDetailsScreen::handleCallClick(int index) {
  const std::vector<entities::NonCrmPhonesTypes> list = phones();
  // The index may come from a menu choice delivered later, when the contact can have changed, so
  // it is tested against a fresh list. A valid index also proves that a contact is loaded, which
  // the dereference below relies on.
  if (index < 0 || size_t(index) >= list.size()) return;
  if (ports_.track) ports_.track(QStringLiteral("Initiate Call"), kPageSource);
  try {
    const Json participant = callParticipant(*detail_.state().contact, entryNumber(list[size_t(index)]));
    if (ports_.makeCall) ports_.makeCall(participant);
  } catch (const std::exception& e) {
    app_logger::Log::e(QStringLiteral("ContactDetailsScreen: no call: ") + QString::fromUtf8(e.what()));
    // A failed call leaves the user on this screen; neither the way back nor the keypad is opened.
    return;
  }
  // The screen goes first; the keypad then shows the call.
  const auto back = ports_.back;
  // Both callbacks are copied before either runs, since going back may destroy this screen and its
  // ports with it.
  const auto navigateToKeypad = ports_.navigateToKeypad;
  if (back) back();
  if (navigateToKeypad) navigateToKeypad();
}

void ContactDetailsScreen::handleSmsClick(int index) {
  const std::vector<entities::NonCrmPhonesTypes> list = phones();
  if (index < 0 || size_t(index) >= list.size()) return;
  // Tracked ahead of the right check, so a refused message is counted as well.
  if (ports_.track) ports_.track(QStringLiteral("Send Message"), kPageSource);
  // The tile still takes taps when it is drawn as disabled; this check is what stops the message
  // and gives the reason in a toast.
  if (!(ports_.smsAllowed && ports_.smsAllowed())) {
    if (ports_.toast) ports_.toast(kNoSmsRight);
    return;
  }
  if (ports_.openSms) ports_.openSms(list[size_t(index)].number.value_or(QString()));
}

void ContactDetailsScreen::tapCall() { tap(callTile_, &ContactDetailsScreen::handleCallClick); }
void ContactDetailsScreen::tapSms() { tap(smsTile_, &ContactDetailsScreen::handleSmsClick); }

// Shared by both tiles: the member pointer says what to do with the chosen index. One number needs
// no question, so the action runs at once, and nothing of the screen is touched after it because
// it may have closed the screen.
void ContactDetailsScreen::tap(ButtonBody* tile, void (ContactDetailsScreen::*action)(int)) {
  const std::vector<entities::NonCrmPhonesTypes> list = phones();
  if (list.size() == 1) return (this->*action)(0);
  // No entry: a menu without items, which shows nothing.
  if (list.empty() || !tile) return;
  // Only one tile menu is open at a time.
  if (menu_) menu_->close();
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("tileMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // At least as wide as the tile it belongs to, but not below the set minimum.
  menu->setMinimumWidth(std::max(S::menuMinWidth, tile->width()));
  menu->setStyleSheet(QStringLiteral("QMenu#tileMenu { background: %1; border: 1px solid %2; border-radius: 8px; }"
                                     " QMenu#tileMenu QWidget#tileMenuItem:hover { background: %3; }")
                          .arg(ui::color(S::menuGround).name(), ui::color(S::menuBorder).name(),
                               ui::color(S::menuHover).name()));
  for (size_t i = 0; i < list.size(); ++i) {
    auto* item = new QWidgetAction(menu);
    item->setDefaultWidget(menuRow(entryNumber(list[i]), menu));
    // The item carries the position in the phone list, which is what the handlers expect; the text
    // in its row is formatted for reading only.
    item->setData(int(i));
    menu->addAction(item);
  }
  // The action runs from the event queue, after the menu's own handling, and the screen may be
  // gone by then. The guarded pointer is therefore tested both here and when the queued call
  // arrives.
  QPointer<ContactDetailsScreen> self(this);
  connect(menu, &QMenu::triggered, this, [self, action](QAction* chosen) {
    if (!self) return;
    const int index = chosen->data().toInt();
    // After the menu has gone: the action may close this screen.
    QMetaObject::invokeMethod(self, [self, action, index] {
      if (self) (self.data()->*action)(index);
    }, Qt::QueuedConnection);
  });
  menu_ = menu;
  ui::popupInsideWindow(menu, tile, tile->mapToGlobal(QPoint(0, S::menuBelowTile)));
}

void ContactDetailsScreen::render(const ContactDetailState& s) {
  // An open menu holds positions in the old contact's phones, which may mean other numbers in the
  // new state.
  if (menu_) menu_->close();
  if (body_) {
    column_->removeWidget(body_);
    // Deletion is put off because a new state can be set off by a click inside this very body,
    // whose widgets are then still running their handlers. Hiding it keeps the old content from
    // showing until then.
    body_->hide();
    body_->deleteLater();
    body_ = nullptr;
    // The old tiles go with the body, so their pointers are cleared; tap accepts a null tile and
    // opens no menu for it.
    callTile_ = smsTile_ = nullptr;
    crm_ = nullptr;
  }
  body_ = new QWidget(this);
  body_->setObjectName(QStringLiteral("contactDetailsBody"));
  column_->addWidget(body_);
  auto* c = new QVBoxLayout(body_);
  c->setContentsMargins(0, 0, 0, 0);
  c->setSpacing(0);
  // Without a loaded contact the body stays blank, and the contact must not be read below.
  if (!s.isLoaded()) {
    c->addStretch(1);
    return;
  }
  // This refers into the bloc's state and is good for this pass only; the callbacks below hold
  // copies or read the state again when they run.
  const entities::Contact& contact = *s.contact;
  c->addWidget(new ContactInfoBlock(contact, body_));
  if (filled(contact.entity)) {
    c->addSpacing(S::entityGap);
    c->addWidget(plain(entityLine(contact), T::entity(), body_, "contactEntity"));
  }
  c->addSpacing(S::companyGap);
  // The company line is always there, with a dash for a missing or empty name, unlike the entity
  // line above, which is left out.
  c->addWidget(plain(QStringLiteral("Company | ") + (filled(contact.companyName) ? *contact.companyName : QStringLiteral("-")),
                     T::company(), body_, "contactCompany"));
  c->addSpacing(S::actionsGap);
  auto* actions = new QHBoxLayout;
  actions->setSpacing(S::tileSpacing);
  callTile_ = new ButtonBody(kCallIcon, S::tileIconInk, [this] { tapCall(); }, body_);
  callTile_->setObjectName(QStringLiteral("callTile"));
  callTile_->setAccessibleName(QStringLiteral("Call button"));
  // Decides only the icon's colour as of this render; handleSmsClick asks for the right again at
  // the tap.
  const bool sms = ports_.smsAllowed && ports_.smsAllowed();
  smsTile_ = new ButtonBody(kSmsIcon, sms ? S::tileIconInk : S::tileIconDisabled, [this] { tapSms(); }, body_);
  smsTile_->setObjectName(QStringLiteral("smsTile"));
  smsTile_->setAccessibleName(QStringLiteral("Message button"));
  actions->addWidget(callTile_, 1);
  actions->addWidget(smsTile_, 1);
  c->addLayout(actions);
  c->addWidget(new Separator(20, body_));

  const std::vector<entities::NonCrmPhonesTypes> list = phones();
  if (!list.empty()) {
    c->addWidget(new ContactListBuilder(
        QStringLiteral("NUMBERS"), int(list.size()),
        [this, list](QWidget* parent, int i) -> QWidget* {
          // Reads from the captured copy of the list, so the row does not depend on what the bloc
          // holds when it is built.
          const entities::NonCrmPhonesTypes& p = list[size_t(i)];
          const QString number = entryNumber(p);
          ContactPhoneNumberItem::Options o;
          o.number = formatted(number);
          o.label = p.name.value_or(QString());
          // The row gets the whole locale in lower case, such as "en_gb", whereas the tile menu
          // passes on only the country part.
          o.locale = localeOf(number).value_or(QString()).toLower();
          o.highlightColor = ui::color(S::numberHighlight);
          o.copy = ports_.copy;
          // A row calls at once: no analytics and the screen stays.
          o.onTap = [this, number](const QString&) {
            try {
              // The number is the one the row was built with, while the contact is read from the
              // state at the moment of the tap.
              if (ports_.makeCall) ports_.makeCall(callParticipant(*detail_.state().contact, number));
              if (ports_.navigateToKeypad) ports_.navigateToKeypad();
            } catch (const std::exception& e) {
              app_logger::Log::e(QStringLiteral("ContactDetailsScreen: no call: ") + QString::fromUtf8(e.what()));
            }
          };
          auto* row = new ContactPhoneNumberItem(o, parent);
          row->setObjectName(QStringLiteral("contactNumberRow"));
          return row;
        },
        true, body_));
  }

  QStringList emails = contact.emails;
  // The single address is a fallback: it is used only when the list is empty, so a contact with
  // both shows just the list.
  if (emails.isEmpty() && filled(contact.emailAddress)) emails << *contact.emailAddress;
  c->addWidget(new ContactListBuilder(
      QStringLiteral("EMAILS"), int(emails.size()),
      [emails](QWidget* parent, int i) -> QWidget* {
        auto* link = new LinkItem(emails[i], kEmailIcon, parent);
        link->setObjectName(QStringLiteral("contactEmail"));
        return link;
      },
      false, body_));

  c->addSpacing(S::addressGap);
  c->addSpacing(S::addressTitleGap);
  c->addWidget(plain(QStringLiteral("ADDRESS"), T::blockTitle(), body_, "addressTitle"));
  c->addSpacing(S::addressTitleGap);
  QStringList lines;
  // Each filled part gets its own line and empty ones leave no gap: a street and a city without
  // the other two give two lines. The dash stands for a contact that has no address at all.
  if (contact.address) {
    for (const auto& part : {contact.address->address1, contact.address->address2, contact.address->city,
                             contact.address->zipCode})
      if (filled(part)) lines << *part;
  } else {
    lines << QStringLiteral("-");
  }
  for (const QString& line : lines) c->addWidget(plain(line, T::addressLine(), body_, "addressLine"));
  c->addSpacing(S::addressGap);

  // Made anew with the body on each loaded state. It works on the same detail bloc as this screen,
  // and the extension passed along may be null.
  crm_ = new CrmButton(detail_, extension_.data(), ports_.crm, body_);
  c->addWidget(crm_);
  c->addSpacing(S::bottomSpace);
  // Takes up spare height at the end, so a short contact stays at the top of the page.
  c->addStretch(1);
}

}  // namespace contacts
