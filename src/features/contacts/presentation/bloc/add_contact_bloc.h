#pragma once
// The contact form's state: the fourteen field texts (plain values the form binds), the
// country and mask of each of the three phone fields, the private/shared choice, and
// the outcome of a save of a service-kept contact.
//
// The form opens in one of three ways: no contact (a new one, optionally with a number
// for the primary phone), a contact (edit), a contact and a number (the number goes
// into the first empty of the mobile and other fields). A save creates when the form
// was opened without a contact and updates the opened one otherwise; the service's
// bulk answer becomes a status that passes at once back to eInitial, so the form acts
// on each outcome once.

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/bloc/bloc.h"
#include "entities/contact.h"
#include "features/contacts/domain/add_contact.h"
#include "models/country_code_model.h"

namespace non_crm_contact {

enum class EAddContactStatus { eInitial, eInProgress, eSuccess, eFailure, eExactMatch, ePartialMatch };
// "EAddContactStatus." and the value's name.
QString toString(EAddContactStatus status);

struct AddContactState {
  EAddContactStatus callState = EAddContactStatus::eInitial;
  QString responseText;
  std::optional<entities::Contact> contact;
  QString text;
  int selectedValue = 1;  // 1 private, 2 shared
  CountryCodeModel primaryCode;
  CountryCodeModel mobileCode;
  CountryCodeModel otherMobileCode;
  QStringList primaryFormatters;  // one mask each, "#" a digit
  QStringList mobileFormatters;
  QStringList otherMobileFormatters;
  // Not compared.
  std::optional<std::vector<entities::Contact>> partialContacts;

  static CountryCodeModel defaultCountry() { return {QStringLiteral("USA"), QStringLiteral("+1"), QStringLiteral("US")}; }
  static AddContactState initial(std::optional<entities::Contact> contact);
  bool operator==(const AddContactState& o) const;
};

// The form's fields, in the form's order of controllers.
enum class ContactField {
  title,
  firstName,
  lastName,
  primaryPhone,
  mobilePhone,
  otherPhone,
  emailAddress,
  companyName,
  department,
  address1,
  address2,
  city,
  zipCode,
  countryCode,
};
inline constexpr int kContactFieldCount = 14;

struct InitAddContactEvent {};
struct RadioButtonChanged {
  int value = 1;
};
struct PrimaryPhoneNumberChangedEvent {
  CountryCodeModel country;
};
struct MobileNumberChangedEvent {
  CountryCodeModel country;
};
struct OtherMobileNumberChangedEvent {
  CountryCodeModel country;
};
struct TextFieldChangedEvent {
  QString text;
  QString fieldName;  // "FirstName", "LastName" or "PrimaryNumber"
};
struct SubmitContactEvent {
  bool localContactsOnly = false;
};

class AddContactBloc : public core::bloc::Bloc<AddContactState> {
 public:
  static inline const QString kEmailPattern = QStringLiteral("^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,}$");

  // `userLocale` gives the user's locale ("en-GB"); the shared formatter's by default.
  AddContactBloc(std::shared_ptr<AddContactUseCase> useCase, std::optional<entities::Contact> contact,
                 std::optional<QString> phoneNumber, std::function<QString()> userLocale = {});

  const QString& field(ContactField f) const { return fields_[size_t(f)]; }
  void setField(ContactField f, QString text) { fields_[size_t(f)] = std::move(text); }
  // The opened contact is shared: the private choice is locked.
  bool isShared() const { return shared_; }
  const std::optional<entities::Contact>& openedContact() const { return opened_; }
  // First name, last name and primary phone all hold text (blanks count).
  bool canSave() const;

  static bool isValidEmail(const QString& text);
  // The country of the dial code that begins the number; none without a known one.
  static std::optional<CountryCodeModel> getCountryModel(const QString& number);
  // The one eager mask of a country's number field.
  static QStringList setFormatters(const CountryCodeModel& country);
  // The number as the field's first mask lays it out.
  static QString formatted(const QStringList& formatters, const QString& number);
  static QString removeNumberSpace(const QString& text);
  // The national digits: the number's digits without its known dial code.
  static QString removeCountryCode(const QString& text);

  // Fills the fields from a contact, each phone laid out by its own country's mask (the
  // state gets that country for its field); the phones no field shows are kept for the
  // update.
  void prepareEditContactForm(const entities::Contact& contact, AddContactState& state);
  graphql::InputNonCrmCreateContactInput prepareAddContact() const;
  graphql::InputNonCrmUpdateContactInput prepareUpdateContact() const;
  entities::Contact prepareContactForPartialMatch() const;

 private:
  void onInit();
  QCoro::Task<> onSubmit(SubmitContactEvent e);
  void finish(AddContactState next);
  CountryCodeModel userCountry() const;

  std::shared_ptr<AddContactUseCase> useCase_;
  std::optional<entities::Contact> opened_;
  std::optional<QString> phoneNumber_;
  std::function<QString()> userLocale_;
  std::array<QString, kContactFieldCount> fields_;
  bool shared_ = false;
  // The stored phones that fill no field, sent back unchanged.
  std::vector<entities::NonCrmPhonesTypes> unshownPhones_;
};

}  // namespace non_crm_contact
