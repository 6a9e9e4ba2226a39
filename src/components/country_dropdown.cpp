/*
 * Keeps the shown name in selected_ and its country code in code_, and draws both in rebuild. The
 * constructor derives them from the stored locale; a pick in the menu comes back through a queued
 * call to choose, which updates both, rebuilds and then reports the key. A pick travels as a name,
 * not as a row number, so of two rows with the same name the first supplies the code.
 */
#include "components/country_dropdown.h"

#include "components/app_dropdown.h"
#include "components/dialog_layer.h"
#include "components/country_flag.h"
#include "components/icon.h"
#include "resources/settings_style.h"
#include "utils/general_util.h"
#include "utils/phone_number_formatter.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>

namespace components {

namespace S = ProfileStyle;

QString CountryDropdown::nameForLocale(const std::optional<QString>& locale, const QList<CountryCodeModel>& countries) {
  const QString tag = locale.value_or(QString());
  const qsizetype dash = tag.indexOf(QLatin1Char('-'));
  // A tag without a country part ("en") is the system default.
  if (tag.isEmpty() || dash < 0) return kSystemDefault;
  // Everything after the first dash is the code, matched with its case: "en-GB" looks up "GB",
  // "zh-Hant-TW" looks up "Hant-TW". "en_GB" has no dash and has already left as the default.
  const QString code = tag.mid(dash + 1);
  QHash<QString, QString> byCode;  // a repeated code keeps the later row
  for (const CountryCodeModel& c : countries) byCode.insert(c.code, c.name);
  return code.isEmpty() || !byCode.contains(code) ? kSystemDefault : byCode.value(code);
}

std::optional<QString> CountryDropdown::keyForName(const QString& value, const QList<CountryCodeModel>& countries) {
  // An empty key is a real answer, to be reported; nullopt means there is nothing to report.
  if (value == kSystemDefault) return QString();
  QString code;
  for (const CountryCodeModel& c : countries) {
    if (c.name == value) {
      code = c.code;
      break;
    }
  }
  if (code.isEmpty()) return std::nullopt;
  // Where several locales share a country, such as "en-CA" and "fr-CA", the map's own order
  // decides which key is returned.
  for (const auto& [key, dial] : utils::PhoneNumberFormatter::countryCodeMap()) {
    const qsizetype dash = key.indexOf(QLatin1Char('-'));
    if (dash >= 0 && key.mid(dash + 1) == code) return key;
  }
  return std::nullopt;
}

QPixmap CountryDropdown::flag(const QString& region, int w, int h) {
  return countryFlag(region, w, h, FlagSet::fourByThree);
}

CountryDropdown::CountryDropdown(std::optional<QString> storedLocale, std::function<void(const QString&)> onChanged,
                                 QWidget* parent)
    : QWidget(parent), onChanged_(std::move(onChanged)), countries_(utils::GeneralUtil::countryList()) {
  setObjectName(QStringLiteral("CountryDropdown"));
  setFixedHeight(S::pickerHeight);
  selected_ = nameForLocale(storedLocale, countries_);
  // Only a tag whose country was found gives a code; any other leaves code_ empty, which rebuild
  // shows as the system default icon.
  if (selected_ != kSystemDefault) {
    const QString tag = storedLocale.value_or(QString());
    code_ = tag.mid(tag.indexOf(QLatin1Char('-')) + 1);
  }
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(S::pickerGap);
  flag_ = new QLabel(this);
  flag_->setObjectName(QStringLiteral("flag"));
  flag_->setFixedSize(S::flagWidth, S::flagHeight);
  row->addWidget(flag_);
  // Needs the layout and flag_ in place, as it fills both.
  rebuild();
}

void CountryDropdown::rebuild() {
  const QPixmap pm = code_.isEmpty() ? ui::icon(QString::fromLatin1(S::systemDefaultAsset), S::pickerIcon, S::pickerIcon)
                                     : flag(code_, S::flagWidth, S::flagHeight);
  flag_->setPixmap(pm);
  AppDropdown::Options o;
  o.value = selected_;
  o.items.append({kSystemDefault, kSystemDefault});
  for (const CountryCodeModel& c : countries_) o.items.append({c.name, c.name});
  o.onChanged = [this](int i) {
    if (i < 0) return;
    // Item 0 is the system default, so countries sit one lower in the list: item 1 is
    // countries_[0].
    const QString value = i == 0 ? kSystemDefault : countries_.value(i - 1).name;
    // Later: this control is rebuilt inside the menu's own callback.
    QMetaObject::invokeMethod(this, [this, value] { choose(value); }, Qt::QueuedConnection);
  };
  auto* next = new AppDropdown(o, this);
  next->setObjectName(QStringLiteral("localeDropdown"));
  if (dropdown_) {
    // The new control takes the old one's place in the row. The old one lives until the event loop
    // deletes it, so it is hidden to keep it from showing meanwhile.
    layout()->replaceWidget(dropdown_, next);
    dropdown_->deleteLater();
    dropdown_->hide();
  } else {
    static_cast<QHBoxLayout*>(layout())->addWidget(next, 1);
  }
  dropdown_ = next;
}

void CountryDropdown::choose(const QString& value) {
  selected_ = value;
  const std::optional<QString> key = keyForName(value, countries_);
  if (value == kSystemDefault) {
    code_.clear();
  } else {
    for (const CountryCodeModel& c : countries_)
      if (c.name == value) {
        code_ = c.code;
        break;
      }
  }
  // Comes before the callback, so a listener that asks for the name or code already gets the new
  // choice.
  rebuild();
  // Tests whether a key is present, not whether it has text, so the empty key of the system
  // default is reported too.
  if (key && onChanged_) onChanged_(*key);
}

}  // namespace components
