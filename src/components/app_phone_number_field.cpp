#include "components/app_phone_number_field.h"

#include "components/country_flag.h"
#include "components/icon.h"
#include "components/style.h"
#include "resources/settings_style.h"
#include "utils/eager_mask_formatter.h"
#include "utils/general_util.h"

#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QToolButton>

namespace S = AppPhoneFieldStyle;

CountryCodeModel AppPhoneNumberField::defaultCountry() {
  return CountryCodeModel{QStringLiteral("USA"), QStringLiteral("+1"), QStringLiteral("US")};
}

QPixmap AppPhoneNumberField::flag(const QString& region, int w, int h) {
  return countryFlag(region, w, h, FlagSet::square, S::flagRadius);
}

AppPhoneNumberField::AppPhoneNumberField(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), country_(options_.country.value_or(defaultCountry())) {
  setObjectName(QStringLiteral("AppPhoneNumberField"));
  if (options_.width > 0) setFixedWidth(options_.width);
  setFixedHeight(S::height);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  flagButton_ = new QToolButton(this);
  flagButton_->setObjectName(QStringLiteral("countryFlag"));
  flagButton_->setFixedSize(S::flagButtonWidth, S::height);
  flagButton_->setAutoRaise(true);
  flagButton_->setIconSize(QSize(S::flagWidth, S::flagHeight));
  flagButton_->setIcon(QIcon(flag(country_.code, S::flagWidth, S::flagHeight)));
  flagButton_->setToolTip(country_.name);
  flagButton_->setAccessibleName(country_.name);
  flagButton_->setEnabled(options_.isEnabled);
  connect(flagButton_, &QToolButton::clicked, this, [this] { openCountryMenu(); });
  row->addWidget(flagButton_);

  line_ = new QLineEdit(this);
  line_->setObjectName(QStringLiteral("phoneNumber"));
  line_->setFrame(false);
  line_->setFont(ui::font(AppStyles::input(S::text)));
  line_->setEnabled(options_.isEnabled);
  line_->setText(options_.text);
  last_ = options_.text;
  line_->installEventFilter(this);
  connect(line_, &QLineEdit::textEdited, this, [this](const QString& t) { edited(t); });
  row->addWidget(line_, 1);

  clear_ = new QToolButton(this);
  clear_->setObjectName(QStringLiteral("clear"));
  clear_->setAutoRaise(true);
  clear_->setIcon(QIcon(ui::icon(QString::fromLatin1(S::clearAsset), S::clearIcon, S::clearIcon, S::clearInk)));
  clear_->setAccessibleName(QStringLiteral("Clear"));
  clear_->setFocusPolicy(Qt::NoFocus);
  connect(clear_, &QToolButton::clicked, this, [this] {
    line_->clear();
    last_.clear();
    updateClear();
    if (options_.onChanged) options_.onChanged(QString());
  });
  row->addWidget(clear_);
  setAttribute(Qt::WA_StyledBackground);
  restyle();
  updateClear();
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
    if (shown != text) {
      line_->setText(shown);
      line_->setCursorPosition(m.caret < 0 ? int(shown.size()) : m.caret);
    }
  }
  last_ = shown;
  updateClear();
  if (options_.onChanged) options_.onChanged(shown);
}

void AppPhoneNumberField::updateClear() {
  clear_->setVisible(options_.isEnabled && line_->hasFocus() && !line_->text().isEmpty());
}

void AppPhoneNumberField::restyle() {
  const bool focused = line_->hasFocus();
  const QColor border = ui::color(focused ? S::borderFocused : S::border);
  const QColor fill = options_.isEnabled ? QColor(Qt::transparent) : ui::color(S::disabledFill);
  setStyleSheet(QStringLiteral("AppPhoneNumberField { border: 1px solid %1; border-radius: %2px; background: %3; }"
                               " QLineEdit { background: transparent; color: %4; }")
                    .arg(border.name(QColor::HexArgb))
                    .arg(AppSizes::inputRadius)
                    .arg(fill.name(QColor::HexArgb), ui::color(options_.isEnabled ? S::text : S::disabledText).name()));
}

bool AppPhoneNumberField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == line_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    restyle();
    updateClear();
  }
  return QWidget::eventFilter(watched, event);
}

void AppPhoneNumberField::openCountryMenu() {
  if (!options_.isEnabled) return;
  if (menu_) menu_->close();
  auto* menu = new QListWidget(this);
  menu->setObjectName(QStringLiteral("countryMenu"));
  menu->setWindowFlags(Qt::Popup);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setIconSize(QSize(S::menuFlag, S::menuFlag * 3 / 4));
  const QList<CountryCodeModel> countries = utils::GeneralUtil::countryList();
  for (const CountryCodeModel& c : countries) {
    auto* item = new QListWidgetItem(QIcon(flag(c.code, S::menuFlag, S::menuFlag * 3 / 4)),
                                     c.name + QStringLiteral(" (") + c.dialCode + QStringLiteral(")"), menu);
    item->setData(Qt::UserRole, c.code);
    item->setData(Qt::UserRole + 1, c.dialCode);
    item->setData(Qt::UserRole + 2, c.name);
  }
  connect(menu, &QListWidget::itemClicked, this, [this, menu](QListWidgetItem* item) {
    const CountryCodeModel c{item->data(Qt::UserRole + 2).toString(), item->data(Qt::UserRole + 1).toString(),
                             item->data(Qt::UserRole).toString()};
    menu->close();
    chooseCountry(c);
  });
  menu->resize(width(), S::menuMaxHeight);
  menu->move(mapToGlobal(QPoint(0, height())));
  menu_ = menu;
  menu->show();
}

void AppPhoneNumberField::chooseCountry(const CountryCodeModel& country) {
  country_ = country;
  flagButton_->setIcon(QIcon(flag(country_.code, S::flagWidth, S::flagHeight)));
  flagButton_->setToolTip(country_.name);
  flagButton_->setAccessibleName(country_.name);
  if (options_.onCountryChanged) options_.onCountryChanged(country);
}
