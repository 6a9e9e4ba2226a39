#pragma once
// The locale picker of the profile editor: "System Default" and every country of the
// shared table with its 4:3 flag. A choice becomes a locale key ("en-GB", from the
// formatter's locale table) or the empty text for "System Default"; a country without
// a key changes the shown value and reports nothing.

#include "models/country_code_model.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class AppDropdown;
class QLabel;

namespace components {

class CountryDropdown : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kSystemDefault = QStringLiteral("System Default");

  // `storedLocale`: the stored user's locale; onChanged gets each key chosen.
  CountryDropdown(std::optional<QString> storedLocale, std::function<void(const QString& key)> onChanged,
                  QWidget* parent = nullptr);

  QString selectedCountryName() const { return selected_; }
  QString countryCode() const { return code_; }
  AppDropdown* dropdown() const { return dropdown_; }
  // As choosing the item of that value would.
  void choose(const QString& value);

  // The value shown for a stored locale: its country's name, else "System Default".
  static QString nameForLocale(const std::optional<QString>& locale, const QList<CountryCodeModel>& countries);
  // The key a chosen value sends: "" for "System Default", the first locale key of the
  // first row of that name's country; none when the row or the key is missing.
  static std::optional<QString> keyForName(const QString& value, const QList<CountryCodeModel>& countries);
  // The 4:3 flag of a region, w × h; null when there is none.
  static QPixmap flag(const QString& region, int w, int h);

 private:
  void rebuild();

  std::function<void(const QString&)> onChanged_;
  QList<CountryCodeModel> countries_;
  QString selected_;
  QString code_;
  AppDropdown* dropdown_ = nullptr;
  QLabel* flag_ = nullptr;
};

}  // namespace components
