#pragma once
// The full-screen form in which a user creates a service-kept contact, edits one or adds
// a number to one. It shows the fields of its AddContactBloc, enables Save while the
// three required fields hold text, checks the e-mail address, covers itself while the
// save runs, and reacts to the outcome: a toast, the exact-duplicate dialog, the
// similar-contacts dialog (which hands over to the duplicate review), or closing with a
// result ("Contact created successfully" after a save, "Success"/"Merged" passed on
// from the review, none when left).

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "components/blur_layer.h"
#include "components/dialog_layer.h"
#include "entities/contact.h"
#include "features/contacts/presentation/bloc/add_contact_bloc.h"

class AppButton;
class QVBoxLayout;
class TextController;

namespace contacts {
class ReviewSimilarContactsOpener;
}

namespace non_crm_contact {

class CountryDropdown;
class PhoneInputWidget;
class RadioButtonsWidget;
class TextFieldInputWidget;

struct AddEditContactPorts {
  // The duplicate review; none: "Review similar contacts" only closes the dialog.
  contacts::ReviewSimilarContactsOpener* review = nullptr;
  // Closes the page with a result, or without one.
  std::function<void(std::optional<QString> result)> close;
  std::function<void(const QString& text)> toast;
  // The user's sharedContact setting is true.
  std::function<bool()> sharedContactSetting;
  std::function<bool()> accessToCrmContacts;
  // The user's locale ("en-GB"); the shared formatter's when empty.
  std::function<QString()> userLocale;
  // The form's chain; a new one over the back end when none is given.
  std::shared_ptr<AddContactUseCase> useCase;
};

class AddEditContactScreen : public QWidget {
  Q_OBJECT
 public:
  AddEditContactScreen(std::optional<bool> addToExisting, std::optional<entities::Contact> contact,
                       std::optional<QString> phoneNumber, AddEditContactPorts ports, QWidget* parent = nullptr);
  ~AddEditContactScreen() override;

  static QString titleFor(bool hasContact, std::optional<bool> addToExisting);
  QString title() const { return title_; }
  AddContactBloc& bloc() { return *bloc_; }

  // For tests and screenshots.
  TextFieldInputWidget* textField(ContactField f) const;
  PhoneInputWidget* phoneField(ContactField f) const;
  RadioButtonsWidget* radios() const { return radios_; }
  CountryDropdown* countryDropdown() const { return country_; }
  AppButton* saveButton() const { return save_; }
  AppButton* cancelButton() const { return cancel_; }
  bool isCovered() const { return cover_ != nullptr; }
  DialogLayer* openDialog() const { return dialog_; }
  // Types a text into a field as the user would.
  void edit(ContactField f, const QString& text);
  void pressSave();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class CountryForm;
  void build();
  void rebuildPhones();
  void refreshFromHolder();
  void onState(const AddContactState& s);
  void edited(ContactField f, const QString& text);
  void updateSave();
  void setCovered(bool covered);
  void showExactMatch();
  void showPartialMatch(entities::Contact candidate, std::vector<entities::Contact> similar);
  QCoro::Task<> review(entities::Contact candidate, std::vector<entities::Contact> similar);
  DialogLayer* showDialog(QWidget* card);
  void closeWith(std::optional<QString> result);

  AddEditContactPorts ports_;
  QString title_;
  AddContactBloc* bloc_ = nullptr;
  std::unique_ptr<CountryForm> countryForm_;
  std::array<TextController*, kContactFieldCount> controllers_{};
  std::array<QPointer<QWidget>, kContactFieldCount> inputs_{};
  QWidget* body_ = nullptr;
  QVBoxLayout* fields_ = nullptr;
  RadioButtonsWidget* radios_ = nullptr;
  CountryDropdown* country_ = nullptr;
  AppButton* save_ = nullptr;
  AppButton* cancel_ = nullptr;
  QPointer<BlurLayer> cover_;
  QPointer<DialogLayer> dialog_;
  bool closing_ = false;
  AddContactState shownPhones_;  // the phone countries and masks the phone inputs were built with
};

}  // namespace non_crm_contact
