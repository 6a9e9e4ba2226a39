/*
 * A country field that shows the chosen flag and name and opens a popup list to change them. The
 * constructor picks the starting country, from the edited contact or, for a new one, from the
 * locale, the user's country or a fallback, and builds the row. A tap runs open(), a click in the
 * list runs choose(), and show_() brings the row in line with selected_ and countryCode_, which
 * have to change together.
 */
#include "components/non_crm_country_dropdown.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>

#include "components/country_menu_delegate.h"
#include "components/icon.h"
#include "components/kq_flag_view.h"
#include "components/style.h"
#include "loggers/app_logger.h"
#include "resources/contact_details_style.h"
#include "utils/phone_number_formatter.h"

namespace non_crm_contact {

namespace D = AppCountryDropdownStyle;
namespace M = AppPhoneMenuStyle;

// Takes what follows the first separator: "en_GB" and "en-gb" both give "GB", and a plain "en"
// gives an empty string.
QString CountryDropdown::localeCountry(const QString& locale) {
  QString dashed = locale;
  dashed.replace(QLatin1Char('_'), QLatin1Char('-'));
  const qsizetype dash = dashed.indexOf(QLatin1Char('-'));
  return dash < 0 ? QString() : dashed.mid(dash + 1).toUpper();
}

CountryDropdown::CountryDropdown(CountryFieldForm* form, std::function<void(const QString&)> onChanged, QWidget* parent)
    : QWidget(parent), form_(form), onChanged_(std::move(onChanged)) {
  setObjectName(QStringLiteral("CountryDropdown"));
  setFixedHeight(D::height);
  setCursor(Qt::PointingHandCursor);
  // The system default entry is left out of the list, so it can stand for "nothing chosen" without
  // being offered in the menu.
  for (const auto& [code, name] : utils::PhoneNumberFormatter::countryNameMap())
    if (code != kSystemDefault) countryNameMap_.emplace_back(code, name);

  QString locale;
  // A failed lookup leaves the locale empty, and the start country then comes from the steps
  // below.
  try {
    locale = utils::PhoneNumberFormatter::sourceLocale();
  } catch (const std::exception& e) {
    app_logger::Log::d(QStringLiteral("CountryDropdown: no user locale: ") + QString::fromUtf8(e.what()));
  }
  QString start = localeCountry(locale);
  const std::optional<entities::Contact> edited = form_ ? form_->editedContact() : std::nullopt;
  if (edited) {
    // An edited contact keeps its own code, even an empty one; the locale must not fill in a
    // country that the contact does not have.
    start = edited->countryCode.value_or(QString());
  } else {
    // A locale without a region still gives a new contact a country.
    if (start.isEmpty() && form_) start = form_->userCountryCode().value_or(QString()).toUpper();
    if (start.isEmpty()) start = kFallbackCountry;
    // The form is told at once, so a new contact has a country even if the menu is never opened.
    // onChanged_ is not called for this.
    if (form_) form_->setCountryCode(start);
  }
  // Stays this way when no listed code equals the start code, and the row then shows no country.
  selected_ = kSystemDefault;
  for (const auto& [code, name] : countryNameMap_)
    if (code == start) {
      selected_ = name;
      countryCode_ = code;
      break;
    }

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(M::sidePadding, 0, 0, 0);
  row->setSpacing(D::gap);
  flag_ = new KqFlagView(countryCode_, QSizeF(D::flagWidth, D::flagHeight), this);
  row->addWidget(flag_, 0, Qt::AlignVCenter);
  value_ = new QLabel(this);
  value_->setObjectName(QStringLiteral("countryName"));
  value_->setTextFormat(Qt::PlainText);
  value_->setFont(ui::font(AppPhoneMenuText::name()));
  row->addWidget(value_, 1);
  auto* arrow = new QLabel(this);
  arrow->setObjectName(QStringLiteral("countryArrow"));
  arrow->setFixedSize(D::arrowSquare, D::arrowSquare);
  arrow->setAlignment(Qt::AlignCenter);
  arrow->setPixmap(ui::icon(QString::fromLatin1(M::arrowDown), D::arrowIcon, D::arrowIcon, std::nullopt, devicePixelRatioF()));
  arrow->setStyleSheet(QStringLiteral("background: %1; border-top-right-radius: %2px; border-bottom-right-radius: %2px;")
                           .arg(ui::color(D::arrowGround).name())
                           .arg(D::radius));
  row->addWidget(arrow);
  show_();
}

CountryDropdown::~CountryDropdown() {
  // The menu is cut off from this object before it closes, so none of its signals arrive during
  // destruction.
  if (menu_) {
    menu_->disconnect(this);
    menu_->close();
  }
}

void CountryDropdown::show_() {
  // "System Default" names no country: nothing shows as chosen.
  const bool chosen = selected_ != kSystemDefault;
  value_->setText(chosen ? selected_ : QString());
  flag_->setCountry(chosen ? countryCode_ : QString());
  // A country without a flag picture hides the flag, so the name moves to the left instead of
  // leaving a gap.
  flag_->setVisible(chosen && flag_->hasFlag());
  setAccessibleName(selected_);
}

void CountryDropdown::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(ui::color(D::border), 1));
  p.setBrush(Qt::NoBrush);
  // The half-pixel inset puts the one-pixel border on whole pixels and keeps it inside the widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), D::radius, D::radius);
}

// Accepting the press makes this widget the receiver of the matching release, which is what opens
// the menu.
void CountryDropdown::mousePressEvent(QMouseEvent* e) { e->accept(); }

void CountryDropdown::mouseReleaseEvent(QMouseEvent* e) {
  // A press that is dragged off the field and released outside does not open the menu.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) open();
}

void CountryDropdown::open() {
  if (menu_) return;
  auto* menu = new QListWidget(this);
  menu->setObjectName(QStringLiteral("countryDropdownMenu"));
  // As a popup the list is a window of its own, so it can reach beyond this widget and closes on a
  // click outside it.
  menu->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setMouseTracking(true);
  menu->setUniformItemSizes(true);
  menu->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  menu->setItemDelegate(new CountryMenuDelegate(false, menu));
  menu->setStyleSheet(QStringLiteral("QListWidget { background: %1; border: 1px solid %2; border-radius: %3px; }")
                          .arg(ui::color(M::ground).name(), ui::color(D::border).name())
                          .arg(D::radius));
  for (const auto& [code, name] : countryNameMap_) {
    auto* item = new QListWidgetItem(menu);
    CountryMenuDelegate::fill(item, CountryCodeModel{name, QString(), code});
    // Without a chosen country no row becomes current here, and the scroll below is skipped.
    if (name == selected_) menu->setCurrentItem(item);
  }
  connect(menu, &QListWidget::itemClicked, this, [this, menu](QListWidgetItem* item) {
    // The name is copied before the menu closes, since closing also deletes the list and its
    // items.
    const QString name = item->data(CountryMenuDelegate::kName).toString();
    menu->close();
    choose(name);
  });
  menu->resize(width(), M::maxHeight);
  // A popup is placed in screen coordinates, hence the mapping of the field's bottom left corner.
  menu->move(mapToGlobal(QPoint(0, height())));
  if (menu->currentItem()) menu->scrollToItem(menu->currentItem(), QAbstractItemView::PositionAtCenter);
  menu_ = menu;
  menu->show();
}

// The list hands back a name, so the code is looked up again; if two entries shared a name, the
// first would be taken. The row is refreshed before the callback, which therefore finds the new
// state in place.
void CountryDropdown::choose(const QString& name) {
  selected_ = name;
  for (const auto& [code, n] : countryNameMap_)
    if (n == name) {
      countryCode_ = code;
      break;
    }
  show_();
  if (onChanged_) onChanged_(countryCode_);
}

}  // namespace non_crm_contact
