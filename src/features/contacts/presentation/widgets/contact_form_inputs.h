#pragma once
// The contact form's inputs: a labelled text field, a labelled phone field behind its
// country button, and the private/shared choice. The form owns the texts; each input
// reports every edit through its callback.

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "models/country_code_model.h"

class AppPhoneNumberField;
class BaseInput;
class QLabel;
class QRadioButton;
class TextController;

namespace non_crm_contact {

class TextFieldInputWidget : public QWidget {
  Q_OBJECT
 public:
  TextFieldInputWidget(const QString& label, TextController* controller, std::function<void(const QString&)> onChanged,
                       QWidget* parent = nullptr);
  BaseInput* input() const { return input_; }
  QString label() const;

 private:
  QLabel* label_ = nullptr;
  BaseInput* input_ = nullptr;
};

class PhoneInputWidget : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QString label;
    QString text;
    CountryCodeModel country;
    QStringList inputFormatters;
    std::function<void(const CountryCodeModel&)> onCountrySelected;
    std::function<void(const QString&)> onChanged;
  };
  explicit PhoneInputWidget(Options options, QWidget* parent = nullptr);
  AppPhoneNumberField* field() const { return field_; }
  QString label() const;

 private:
  QLabel* label_ = nullptr;
  AppPhoneNumberField* field_ = nullptr;
};

// "Private Contact" alone without the sharing setting; otherwise "Private" and "Share
// with organisation", the first disabled when `privateLocked`.
class RadioButtonsWidget : public QWidget {
  Q_OBJECT
 public:
  RadioButtonsWidget(bool sharedContactSetting, int selectedValue, bool privateLocked, std::function<void(int)> onChanged,
                     QWidget* parent = nullptr);
  void setSelected(int value);
  QRadioButton* privateRadio() const { return private_; }
  QRadioButton* sharedRadio() const { return shared_; }
  QLabel* privateOnlyText() const { return only_; }

 private:
  QRadioButton* private_ = nullptr;
  QRadioButton* shared_ = nullptr;
  QLabel* only_ = nullptr;
};

// The white rounded card of the form's dialogs.
class FormDialogCard : public QWidget {
  Q_OBJECT
 public:
  explicit FormDialogCard(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace non_crm_contact
