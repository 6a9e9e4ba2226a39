#pragma once
// A phone-number input behind its country: the country button (flag and arrow) opens
// a menu of all 247 countries with their flags and dialling codes, the number is
// fitted into the caller's masks as it is typed (eagerly: the mask's fixed characters
// appear as soon as the digit before them is typed), and while the field has the
// focus a clear button empties it. The caller owns the text: it gives the text with
// setText and hears every edit, and every emptying, through onChanged.

#include "models/country_code_model.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class KqFlagView;
class QLabel;
class QLineEdit;
#include <QListWidget>
class QToolButton;

class AppPhoneNumberField : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    // The country shown; the fallback country (USA) when none is given.
    std::optional<CountryCodeModel> country{};
    std::function<void(const CountryCodeModel&)> onCountrySelected{};
    int width = 0;      // 0: as wide as its place
    int menuWidth = 0;  // the country menu's width; 0: as wide as the field
    bool isEnabled = true;
    // Masks of the text; the first one applies ("#" one digit, other characters fixed).
    QStringList inputFormatters{};
    std::function<void(const QString&)> onChanged{};
    QString text{};
  };
  explicit AppPhoneNumberField(Options options, QWidget* parent = nullptr);
  ~AppPhoneNumberField() override;

  // The country shown (the given one, else the fallback).
  const CountryCodeModel& country() const { return country_; }
  QString text() const;
  // Sets the text as given (the caller's controller), without reporting it.
  void setText(const QString& text);
  QLineEdit* field() const { return line_; }
  QWidget* countryButton() const { return countryButton_; }
  KqFlagView* flagView() const { return flag_; }
  QLabel* arrow() const { return arrow_; }
  QToolButton* clearButton() const { return clear_; }
  bool isMenuOpen() const { return menuOpen_; }
  // The open country menu, or none; one item per country, its value the index.
  QListWidget* countryMenu() const { return menu_; }
  void openCountryMenu();
  // As choosing that row of the open menu would.
  void chooseCountry(int index);
  // The menu's first row of that country's ISO code.
  void chooseCountry(const CountryCodeModel& country);
  // The countries of the menu, in its order.
  const QList<CountryCodeModel>& countries() const { return countries_; }

  static CountryCodeModel defaultCountry();
  // The flag of a two-letter region, w × h with rounded corners; null when there is none.
  static QPixmap flag(const QString& region, int w, int h);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void edited(const QString& text);
  void updateClear();
  void restyle();
  void menuClosed(std::optional<int> chosen);

  Options options_;
  CountryCodeModel country_;
  QList<CountryCodeModel> countries_;
  QWidget* countryButton_ = nullptr;
  KqFlagView* flag_ = nullptr;
  QLabel* arrow_ = nullptr;
  QLineEdit* line_ = nullptr;
  QToolButton* clear_ = nullptr;
  QPointer<QListWidget> menu_;
  std::optional<int> chosen_;
  bool menuOpen_ = false;
  QString last_;
};
