#pragma once
// A phone-number input behind its country: the country's flag opens a menu of all
// countries, the number is fitted into the given masks as it is typed (eagerly: the
// mask's fixed characters appear as soon as the digit before them is typed), and while
// the field has focus a clear button empties it. The screen owns the text: it gives
// the text with setText and hears every edit through onChanged.

#include "models/country_code_model.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;
#include <QListWidget>
class QToolButton;

class AppPhoneNumberField : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    // The country shown; the field's own default (USA) when none is given.
    std::optional<CountryCodeModel> country{};
    std::function<void(const CountryCodeModel&)> onCountryChanged{};
    int width = 0;  // 0: as wide as its place
    bool isEnabled = true;
    // Masks of the text; the first one applies ("#" one digit, other characters fixed).
    QStringList inputFormatters{};
    std::function<void(const QString&)> onChanged{};
    QString text{};
  };
  explicit AppPhoneNumberField(Options options, QWidget* parent = nullptr);

  const CountryCodeModel& country() const { return country_; }
  QString text() const;
  // Sets the text as given (the screen's controller), without reporting it.
  void setText(const QString& text);
  QLineEdit* field() const { return line_; }
  QToolButton* flagButton() const { return flagButton_; }
  QToolButton* clearButton() const { return clear_; }
  // The open country menu, or none.
  QListWidget* countryMenu() const { return menu_; }
  void openCountryMenu();
  // As a choice in the menu would.
  void chooseCountry(const CountryCodeModel& country);

  static CountryCodeModel defaultCountry();
  // The flag of a two-letter region, w × h with rounded corners; null when there is none.
  static QPixmap flag(const QString& region, int w, int h);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void edited(const QString& text);
  void updateClear();
  void restyle();

  Options options_;
  CountryCodeModel country_;
  QLineEdit* line_ = nullptr;
  QToolButton* flagButton_ = nullptr;
  QToolButton* clear_ = nullptr;
  QPointer<QListWidget> menu_;
  QString last_;
  bool syncing_ = false;
};
