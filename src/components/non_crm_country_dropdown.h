#pragma once
// The country choice of the contact form's address: a drop-down of every country by
// name with its flag, preset from the edited contact's country code or, for a new
// contact, from the user's locale (which it also writes into the form's country
// field). The form is reached through CountryFieldForm, so the control does not
// depend on the form's state holder.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "entities/contact.h"

class KqFlagView;
class QLabel;
#include <QListWidget>

namespace non_crm_contact {

// What the drop-down needs of the contact form.
class CountryFieldForm {
 public:
  virtual ~CountryFieldForm() = default;
  // The contact being edited; none while a new contact is added.
  virtual std::optional<entities::Contact> editedContact() const = 0;
  // Writes an ISO code into the form's country field.
  virtual void setCountryCode(const QString& code) = 0;
  // The signed-in user's country (ISO code), for a locale that names no region.
  virtual std::optional<QString> userCountryCode() const { return std::nullopt; }
};

class CountryDropdown : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kSystemDefault = QStringLiteral("System Default");
  // The country of a new contact when neither the locale nor the user names one.
  static inline const QString kFallbackCountry = QStringLiteral("US");

  CountryDropdown(CountryFieldForm* form, std::function<void(const QString& isoCode)> onChanged, QWidget* parent = nullptr);
  ~CountryDropdown() override;

  // ISO code to name, in the shared table's order, without "System Default".
  const std::vector<std::pair<QString, QString>>& countryNameMap() const { return countryNameMap_; }
  // The selected name; "System Default" (no item) when none is chosen.
  QString selectedCountryName() const { return selected_; }
  QString countryCode() const { return countryCode_; }
  // The country part of a locale ("en-GB" and "en_GB" give "GB"); empty when none.
  static QString localeCountry(const QString& locale);

  void open();
  QListWidget* menu() const { return menu_; }
  // As choosing that name in the menu would.
  void choose(const QString& name);
  KqFlagView* flag() const { return flag_; }
  QLabel* valueLabel() const { return value_; }

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void show_();

  CountryFieldForm* form_;
  std::function<void(const QString&)> onChanged_;
  std::vector<std::pair<QString, QString>> countryNameMap_;
  QString selected_;
  QString countryCode_;
  KqFlagView* flag_ = nullptr;
  QLabel* value_ = nullptr;
  QPointer<QListWidget> menu_;
};

}  // namespace non_crm_contact
