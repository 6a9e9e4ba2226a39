/*
 * Lays out a country button, a line edit and a clear button in one row and keeps number, country
 * and border in step. Typing goes through edited, which fits the text to the first mask, remembers
 * it in last_ and reports it. Picking a country only notes the row in chosen_ and closes the menu;
 * the menu's destruction then runs menuClosed, which applies the choice. last_ is the text the
 * next mask edit starts from, so each place that sets the line's text sets last_ too.
 */
#include "components/app_phone_number_field.h"

#include "components/country_flag.h"
#include "components/country_menu_delegate.h"
#include "components/icon.h"
#include "components/kq_flag_view.h"
#include "components/style.h"
#include "resources/contact_details_style.h"
#include "resources/settings_style.h"
#include "utils/eager_mask_formatter.h"
#include "utils/general_util.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>

namespace S = AppPhoneFieldStyle;
namespace M = AppPhoneMenuStyle;

namespace {

// The flag and the arrow, pressed as one button.
class CountryButton : public QWidget {
 public:
  CountryButton(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The tap counts on release and only inside the button, so dragging off before letting go
    // cancels it.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && isEnabled() && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

}  // namespace

CountryCodeModel AppPhoneNumberField::defaultCountry() {
  return CountryCodeModel{QStringLiteral("USA"), QStringLiteral("+1"), QStringLiteral("US")};
}

QPixmap AppPhoneNumberField::flag(const QString& region, int w, int h) {
  return countryFlag(region, w, h, FlagSet::square, S::flagRadius);
}

// country_ is read from the member options_, since the parameter has been moved from by then; this
// relies on options_ being declared first in the class.
AppPhoneNumberField::AppPhoneNumberField(Options options, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      country_(options_.country.value_or(defaultCountry())),
      countries_(utils::GeneralUtil::countryList()) {
  setObjectName(QStringLiteral("AppPhoneNumberField"));
  if (options_.width > 0) setFixedWidth(options_.width);
  setFixedHeight(S::height);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  countryButton_ = new CountryButton([this] { openCountryMenu(); }, this);
  countryButton_->setObjectName(QStringLiteral("countryButton"));
  countryButton_->setFixedHeight(S::height);
  countryButton_->setEnabled(options_.isEnabled);
  countryButton_->setToolTip(country_.name);
  countryButton_->setAccessibleName(country_.name);
  auto* button = new QHBoxLayout(countryButton_);
  button->setContentsMargins(M::sidePadding, 0, M::gap / 2, 0);
  button->setSpacing(M::gap / 2);
  flag_ = new KqFlagView(country_.code, QSizeF(S::flagWidth, S::flagHeight), countryButton_);
  button->addWidget(flag_, 0, Qt::AlignVCenter);
  arrow_ = new QLabel(countryButton_);
  arrow_->setObjectName(QStringLiteral("countryArrow"));
  arrow_->setFixedSize(M::arrowIcon, M::arrowIcon);
  button->addWidget(arrow_, 0, Qt::AlignVCenter);
  row->addWidget(countryButton_);

  line_ = new QLineEdit(this);
  line_->setObjectName(QStringLiteral("phoneNumber"));
  line_->setFrame(false);
  line_->setPlaceholderText(QStringLiteral("Select"));
  line_->setFont(ui::font(AppStyles::input(S::text)));
  line_->setEnabled(options_.isEnabled);
  line_->setText(options_.text);
  last_ = options_.text;
  line_->installEventFilter(this);
  // textEdited reports the user's edits but not setText or clear, so edited can put back the
  // masked text without calling itself, and the public setText stays silent.
  connect(line_, &QLineEdit::textEdited, this, [this](const QString& t) { edited(t); });
  row->addWidget(line_, 1);

  clear_ = new QToolButton(this);
  clear_->setObjectName(QStringLiteral("clear"));
  clear_->setAutoRaise(true);
  clear_->setIcon(QIcon(ui::icon(QString::fromLatin1(M::clearAsset), S::clearIcon, S::clearIcon)));
  clear_->setAccessibleName(QStringLiteral("Clear"));
  // If a click moved the focus here, the line's focus-out would hide this button before the click
  // was complete.
  clear_->setFocusPolicy(Qt::NoFocus);
  connect(clear_, &QToolButton::clicked, this, [this] {
    line_->clearFocus();
    line_->clear();
    last_.clear();
    updateClear();
    if (options_.onChanged) options_.onChanged(QString());
  });
  row->addWidget(clear_);
  // A QWidget subclass needs this attribute to paint the background and border of its style sheet.
  setAttribute(Qt::WA_StyledBackground);
  restyle();
  updateClear();
}

AppPhoneNumberField::~AppPhoneNumberField() {
  // A menu still open outlives nothing of ours: it no longer calls back.
  if (menu_) {
    // The menu is a child and may be deleted by the base destructor, when this class's members are
    // already gone. Its destroyed signal would then still run menuClosed on them.
    menu_->disconnect(this);
    menu_->close();
  }
}

QString AppPhoneNumberField::text() const { return line_->text(); }

void AppPhoneNumberField::setText(const QString& text) {
  if (text == line_->text()) return;
  line_->setText(text);
  last_ = text;
  updateClear();
}

void AppPhoneNumberField::edited(const QString& text) {
  QString shown = text;
  if (!options_.inputFormatters.isEmpty()) {
    const utils::MaskedText m = utils::eagerMaskEdit(options_.inputFormatters.first(), last_, text);
    shown = m.text;
    // setText moves the cursor to the end and drops the undo history, so it is called only when
    // the mask changed the text. The caret is set after it: for a masked 12-3, a caret of -1
    // becomes 4, the end.
    if (shown != text) {
      line_->setText(shown);
      line_->setCursorPosition(m.caret < 0 ? int(shown.size()) : m.caret);
    }
  }
  // Set before onChanged, because the callback may call setText, which sets last_ itself; a later
  // assignment would overwrite that with the older text.
  last_ = shown;
  updateClear();
  if (options_.onChanged) options_.onChanged(shown);
}

void AppPhoneNumberField::updateClear() { clear_->setVisible(options_.isEnabled && line_->hasFocus()); }

void AppPhoneNumberField::restyle() {
  const bool active = line_->hasFocus() || menuOpen_;
  const QColor border = ui::color(active ? S::borderFocused : S::border);
  const QColor fill = options_.isEnabled ? QColor(Qt::transparent) : ui::color(S::disabledFill);
  // HexArgb keeps the alpha: the transparent fill of an enabled field becomes #00000000, where the
  // plain name would give an opaque black.
  setStyleSheet(QStringLiteral("AppPhoneNumberField { border: 1px solid %1; border-radius: %2px; background: %3; }"
                               " QLineEdit { background: transparent; color: %4; }")
                    .arg(border.name(QColor::HexArgb))
                    .arg(AppSizes::inputRadius)
                    .arg(fill.name(QColor::HexArgb), ui::color(options_.isEnabled ? S::text : S::disabledText).name()));
  arrow_->setPixmap(ui::icon(QString::fromLatin1(menuOpen_ ? M::arrowUp : M::arrowDown), M::arrowIcon, M::arrowIcon,
                             std::nullopt, devicePixelRatioF()));
}

bool AppPhoneNumberField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == line_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    restyle();
    updateClear();
  }
  return QWidget::eventFilter(watched, event);
}

void AppPhoneNumberField::openCountryMenu() {
  // menu_ clears itself when the menu is deleted, which comes after it was closed; until then a
  // second call does nothing.
  if (!options_.isEnabled || menu_) return;
  auto* menu = new QListWidget(this);
  menu->setObjectName(QStringLiteral("countryMenu"));
  menu->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setMouseTracking(true);
  menu->setUniformItemSizes(true);
  menu->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  menu->setItemDelegate(new CountryMenuDelegate(true, menu));
  menu->setStyleSheet(QStringLiteral("QListWidget#countryMenu { background: %1; border: 1px solid %2; border-radius: %3px; }")
                          .arg(ui::color(M::ground).name(), ui::color(M::border).name())
                          .arg(M::radius));
  for (int i = 0; i < countries_.size(); ++i) {
    const CountryCodeModel& c = countries_[i];
    // The item appends itself to the menu, so its row equals its index in countries_, which the
    // click handler and menuClosed rely on.
    auto* item = new QListWidgetItem(menu);
    CountryMenuDelegate::fill(item, c);
    item->setData(Qt::AccessibleTextRole, QStringLiteral("Country item %1").arg(i));
  }
  chosen_.reset();
  connect(menu, &QListWidget::itemClicked, this, [this, menu](QListWidgetItem* item) {
    chosen_ = menu->row(item);
    menu->close();
  });
  // A choice and a click outside both end here, through WA_DeleteOnClose; chosen_ tells them
  // apart.
  connect(menu, &QObject::destroyed, this, [this] { menuClosed(chosen_); });
  const int w = options_.menuWidth > 0 ? options_.menuWidth : width();
  // The 2 is the one-pixel border above and below: three rows of 40 would ask for 122, unless
  // maxHeight is smaller.
  menu->resize(w, std::min(M::maxHeight, int(countries_.size()) * M::itemHeight + 2));
  menu->move(mapToGlobal(QPoint(0, M::belowFieldTop)));
  menu_ = menu;
  menuOpen_ = true;
  restyle();
  menu->show();
}

// The choice is applied when the closed menu is deleted, from the event loop, so country() still
// gives the old one on return. A disabled field opens no menu and the call ends there; an index
// out of range leaves the menu open.
void AppPhoneNumberField::chooseCountry(int index) {
  if (!menu_) openCountryMenu();
  if (!menu_ || index < 0 || index >= countries_.size()) return;
  chosen_ = index;
  menu_->close();
}

void AppPhoneNumberField::chooseCountry(const CountryCodeModel& country) {
  for (int i = 0; i < countries_.size(); ++i)
    if (countries_[i].code == country.code) return chooseCountry(i);
}

void AppPhoneNumberField::menuClosed(std::optional<int> chosen) {
  chosen_.reset();
  menuOpen_ = false;
  restyle();
  if (!chosen || *chosen < 0 || *chosen >= countries_.size()) return;
  const CountryCodeModel c = countries_[*chosen];
  // A new country starts a new number: the old one was typed in the old mask.
  line_->clear();
  last_.clear();
  updateClear();
  // The emptied text is reported while country() still gives the old country; onCountrySelected
  // comes last, with the new one in place.
  if (options_.onChanged) options_.onChanged(QString());
  country_ = c;
  flag_->setCountry(c.code);
  countryButton_->setToolTip(c.name);
  countryButton_->setAccessibleName(c.name);
  if (options_.onCountrySelected) options_.onCountrySelected(c);
}
