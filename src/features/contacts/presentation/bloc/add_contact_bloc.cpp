/*
 * Drives the form that creates or edits a contact. The texts of the form live in fields_, outside
 * the emitted state, which carries the three phone countries, their input masks, the
 * private/shared choice and the status of the save. InitAddContactEvent has to come before an edit
 * is submitted, because it fills fields_ and sets aside in unshownPhones_ the phones that found no
 * field. A submit turns the fields into a create or an update input, waits for the use case and
 * reduces the answer to one status. Results go out through finish, which resets the status right
 * after.
 */
#include "features/contacts/presentation/bloc/add_contact_bloc.h"

#include <QRegularExpression>

#include "utils/eager_mask_formatter.h"
#include "utils/phone_number_formatter.h"

namespace non_crm_contact {

using utils::PhoneNumberFormatter;

namespace {

// These names are written to the service with each phone. In lower case they are among the names
// kindOf accepts, so a saved phone comes back to the field it was typed in; change both together.
const QString kPrimaryName = QStringLiteral("Primary phone");
const QString kMobileName = QStringLiteral("Mobile phone");
const QString kOtherName = QStringLiteral("Other phone");

bool sameCountry(const CountryCodeModel& a, const CountryCodeModel& b) {
  return a.name == b.name && a.dialCode == b.dialCode && a.code == b.code;
}

// Scans from the front, so the first entry with the key wins. A missing key gives an empty string,
// which setFormatters takes as "no locale known".
QString lookup(const PhoneNumberFormatter::Table& table, const QString& key) {
  for (const auto& [k, v] : table)
    if (k == key) return v;
  return {};
}

// QChar::isDigit also accepts digits of other scripts, so the check below 128 keeps just 0 to 9.
// removeCountryCode compares the result with a dial code character by character.
QString digitsOf(const QString& text) {
  QString out;
  for (QChar c : text)
    if (c.isDigit() && c.unicode() < 128) out.append(c);
  return out;
}

// The field a stored phone's name asks for: 0 primary, 1 mobile, 2 other, -1 none. Whole
// names in any case, so "Mobile Phone" is a mobile number and "Phone" names no field.
int kindOf(const std::optional<QString>& name) {
  const QString n = name.value_or(QString()).trimmed().toLower();
  if (n == u"primary phone" || n == u"primary" || n == u"main") return 0;
  if (n == u"mobile phone" || n == u"mobile") return 1;
  if (n == u"other phone" || n == u"other") return 2;
  return -1;
}

// Indexed by slot: 0 primary, 1 mobile, 2 other. The same numbering is used by kindOf,
// setPhoneCountry and the names arrays of the prepare methods, so a reordering here must be made
// in all of them.
constexpr std::array<ContactField, 3> kPhoneFields{ContactField::primaryPhone, ContactField::mobilePhone,
                                                   ContactField::otherPhone};

// Country and mask are set together, since a mask begins with the dial code of its country and
// would contradict the field if one changed alone. Any slot but 0 and 1 means the other phone.
void setPhoneCountry(AddContactState& s, int slot, const CountryCodeModel& country, const QStringList& formatters) {
  if (slot == 0) {
    s.primaryCode = country;
    s.primaryFormatters = formatters;
  } else if (slot == 1) {
    s.mobileCode = country;
    s.mobileFormatters = formatters;
  } else {
    s.otherMobileCode = country;
    s.otherMobileFormatters = formatters;
  }
}

// Copies all six members, unlike the phones built from the form's text, which set just name,
// number and e164number.
graphql::InputNonCrmUpdatePhoneNumbersInput unchanged(const entities::NonCrmPhonesTypes& p) {
  graphql::InputNonCrmUpdatePhoneNumbersInput::Args a;
  a.name = p.name;
  a.number = p.number;
  a.e164number = p.e164number;
  a.nationalNumber = p.nationalNumber;
  a.strippedNumber = p.strippedNumber;
  a.dialCountryCode = p.dialCountryCode;
  return graphql::InputNonCrmUpdatePhoneNumbersInput(a);
}

}  // namespace

QString toString(EAddContactStatus status) {
  // Indexed by the enum's integer value: the order must follow the enum's declaration, and a new
  // status needs its entry here, or the read runs past the array.
  static const char* const names[] = {"eInitial", "eInProgress", "eSuccess", "eFailure", "eExactMatch", "ePartialMatch"};
  return QStringLiteral("EAddContactStatus.") + QLatin1String(names[int(status)]);
}

AddContactState AddContactState::initial(std::optional<entities::Contact> contact) {
  AddContactState s;
  s.contact = std::move(contact);
  // Placeholders until onInit puts in the country of the user or of the contact's phones.
  s.primaryCode = s.mobileCode = s.otherMobileCode = defaultCountry();
  return s;
}

bool AddContactState::operator==(const AddContactState& o) const {
  return callState == o.callState && responseText == o.responseText && contact == o.contact && text == o.text &&
         selectedValue == o.selectedValue && sameCountry(primaryCode, o.primaryCode) &&
         sameCountry(mobileCode, o.mobileCode) && sameCountry(otherMobileCode, o.otherMobileCode) &&
         primaryFormatters == o.primaryFormatters && mobileFormatters == o.mobileFormatters &&
         otherMobileFormatters == o.otherMobileFormatters;
}

// The base class is initialised first, so the state takes its copy of the contact before opened_
// takes the original by move. The two part later: a partial match replaces the state's contact,
// while opened_ keeps what the form was opened with and so decides between create and update. An
// empty userLocale function is replaced by one that gives the formatter's source locale.
AddContactBloc::AddContactBloc(std::shared_ptr<AddContactUseCase> useCase, std::optional<entities::Contact> contact,
                               std::optional<QString> phoneNumber, std::function<QString()> userLocale)
    : Bloc(AddContactState::initial(contact)),
      useCase_(std::move(useCase)),
      opened_(std::move(contact)),
      phoneNumber_(std::move(phoneNumber)),
      userLocale_(userLocale ? std::move(userLocale) : std::function<QString()>([] { return PhoneNumberFormatter::sourceLocale(); })) {
  on<InitAddContactEvent>([this](const InitAddContactEvent&) { onInit(); });
  on<RadioButtonChanged>([this](const RadioButtonChanged& e) {
    AddContactState s = state();
    s.selectedValue = e.value;
    emit(std::move(s));
  });
  // Picking another country changes the country and mask of that field in the state; the text held
  // in fields_ is not formatted anew here. The next two handlers do the same for their slots.
  on<PrimaryPhoneNumberChangedEvent>([this](const PrimaryPhoneNumberChangedEvent& e) {
    AddContactState s = state();
    setPhoneCountry(s, 0, e.country, setFormatters(e.country));
    emit(std::move(s));
  });
  on<MobileNumberChangedEvent>([this](const MobileNumberChangedEvent& e) {
    AddContactState s = state();
    setPhoneCountry(s, 1, e.country, setFormatters(e.country));
    emit(std::move(s));
  });
  on<OtherMobileNumberChangedEvent>([this](const OtherMobileNumberChangedEvent& e) {
    AddContactState s = state();
    setPhoneCountry(s, 2, e.country, setFormatters(e.country));
    emit(std::move(s));
  });
  on<TextFieldChangedEvent>([this](const TextFieldChangedEvent& e) {
    AddContactState s = state();
    s.text = e.text;
    emit(std::move(s));
  });
  // The event is taken by value and copied again into the coroutine, because onSubmit still reads
  // it after its wait, when the caller's event may be gone.
  on<SubmitContactEvent>([this](SubmitContactEvent e) -> QCoro::Task<> { return onSubmit(e); });
}

// onSubmit does not ask this itself, so whoever sends SubmitContactEvent has to check it first.
bool AddContactBloc::canSave() const {
  return !field(ContactField::firstName).isEmpty() && !field(ContactField::lastName).isEmpty() &&
         !field(ContactField::primaryPhone).isEmpty();
}

// The address is optional, so an empty text passes. The pattern is static and thus built once.
bool AddContactBloc::isValidEmail(const QString& text) {
  static const QRegularExpression pattern(kEmailPattern);
  return text.isEmpty() || pattern.match(text).hasMatch();
}

// The number's prefix leads to a locale, and the locale to the rest: from "en-US" the part after
// the dash, "US", is the key for the country name, and the dial code is looked up by the whole
// locale. Without a locale for the number there is no country.
std::optional<CountryCodeModel> AddContactBloc::getCountryModel(const QString& number) {
  const std::optional<QString> locale = PhoneNumberFormatter::getLocaleByCountryCode(number);
  if (!locale) return std::nullopt;
  const QStringList parts = locale->split(QLatin1Char('-'));
  const QString code = parts.size() > 1 ? parts[1] : QString();
  const QString dialCode = PhoneNumberFormatter::getCountryCodeFromLocale(*locale).value_or(QString());
  return CountryCodeModel{lookup(PhoneNumberFormatter::countryNameMap(), code), dialCode, code};
}

// Changes no state: it returns a list with one mask, which callers store with the country. The
// first blank-separated group of the locale's mask stands for the dial code and is replaced by the
// real digits. With dial code "+44" and a mask "+## #### ######", the result is "+44 #### ######".
QStringList AddContactBloc::setFormatters(const CountryCodeModel& country) {
  QString digits = country.dialCode;
  digits.remove(QLatin1Char('+'));
  const QString locale = lookup(PhoneNumberFormatter::localeMap(), digits);
  if (!locale.isEmpty()) {
    const QString mask = PhoneNumberFormatter::getMaskFromLocale(locale).value_or(QString());
    if (!mask.isEmpty()) {
      QStringList groups = mask.split(QLatin1Char(' '));
      groups.removeFirst();
      return {QStringLiteral("+") + digits + QLatin1Char(' ') + groups.join(QLatin1Char(' '))};
    }
  }
  // With no locale or no mask for the dial code, the field still gets a mask: the code, then ten
  // places in one group.
  return {QStringLiteral("+") + digits + QStringLiteral(" ##########")};
}

// Formats the number as if it had been entered in one go into an empty field, hence the empty old
// text. Without a mask the number comes back as it is.
QString AddContactBloc::formatted(const QStringList& formatters, const QString& number) {
  if (formatters.isEmpty()) return number;
  return utils::eagerMaskEdit(formatters.first(), QString(), number).text;
}

QString AddContactBloc::removeNumberSpace(const QString& text) {
  // The dash stands first in the brackets, so it is a plain character and not a range. The leading
  // "+" is kept: "+1 (212) 555-0100" becomes "+12125550100".
  static const QRegularExpression separators(QStringLiteral("[-() ]"));
  QString out = text;
  out.remove(separators);
  return out;
}

// For "+44 20 7946 0958" the digits are "442079460958" and the dial digits "44", which leaves
// "2079460958". When no country is recognised, or the digits do not start with its code, all
// digits are returned.
QString AddContactBloc::removeCountryCode(const QString& text) {
  const QString e164 = removeNumberSpace(text);
  const QString digits = digitsOf(e164);
  if (const std::optional<CountryCodeModel> country = getCountryModel(e164)) {
    const QString dial = digitsOf(country->dialCode);
    if (!dial.isEmpty() && digits.startsWith(dial)) return digits.mid(dial.size());
  }
  return digits;
}

CountryCodeModel AddContactBloc::userCountry() const {
  QString locale;
  // A locale callback that throws is treated like one that gives nothing: the locale stays empty,
  // the split below yields a single part, and the default country is used.
  try {
    locale = userLocale_();
  } catch (const std::exception&) {
  }
  // QString::replace changes the string it is called on, so it works on a copy. "en_GB" and
  // "en-GB" both give the code "GB", while the dial code lookup below gets the locale as the
  // callback returned it.
  const QStringList parts = QString(locale).replace(QLatin1Char('_'), QLatin1Char('-')).split(QLatin1Char('-'));
  // A locale without a country part gives the default country.
  if (parts.size() < 2 || parts[1].isEmpty()) return AddContactState::defaultCountry();
  const QString code = parts[1];
  const QString dialCode = PhoneNumberFormatter::getCountryCodeFromLocale(locale).value_or(QString());
  return CountryCodeModel{lookup(PhoneNumberFormatter::countryNameMap(), code), dialCode, code};
}

void AddContactBloc::onInit() {
  AddContactState s = state();
  // An empty number counts as none given.
  const auto givenNumber = [this]() -> std::optional<QString> {
    if (!phoneNumber_ || phoneNumber_->isEmpty()) return std::nullopt;
    return phoneNumber_;
  };
  if (!s.contact || !s.contact->phones) {
    const CountryCodeModel country = userCountry();
    const QStringList formatters = setFormatters(country);
    // All three fields start from the user's country; a given number may then replace that of the
    // primary field alone.
    for (int slot = 0; slot < 3; ++slot) setPhoneCountry(s, slot, country, formatters);
    if (const auto number = givenNumber()) {
      // The mask comes from the number's own country, so a number whose country is not recognised
      // is not filled in.
      if (const auto own = getCountryModel(*number)) {
        const QStringList mask = setFormatters(*own);
        fields_[size_t(ContactField::primaryPhone)] = formatted(mask, *number);
        setPhoneCountry(s, 0, *own, mask);
      }
    }
    emit(std::move(s));
    return;
  }
  // Refers into the local state s, which prepareEditContactForm changes while reading it. That
  // works because it writes just countries and masks there; s.contact must not be reassigned
  // before the emit at the end.
  const entities::Contact& contact = *s.contact;
  shared_ = contact.type != QStringLiteral("Private");
  // The form's country: the first phone's, else the user's.
  std::optional<CountryCodeModel> country;
  if (!contact.phones->empty() && contact.phones->front() && contact.phones->front()->e164number)
    country = getCountryModel(*contact.phones->front()->e164number);
  if (!country) country = userCountry();
  const QStringList formatters = setFormatters(*country);
  // Has to run before prepareEditContactForm, which overrides the country of each field that shows
  // a phone. Fields left empty keep this one.
  for (int slot = 0; slot < 3; ++slot) setPhoneCountry(s, slot, *country, formatters);
  // 1 is private and 2 shared, the reading fillFormFields uses when the type is written back.
  s.selectedValue = contact.type == QStringLiteral("Private") ? 1 : 2;
  prepareEditContactForm(contact, s);
  if (const auto number = givenNumber()) {
    if (const auto own = getCountryModel(*number)) {
      const QStringList mask = setFormatters(*own);
      // The given number goes to the first empty field of mobile and other. The primary field is
      // left alone, and with both taken the number is not placed.
      for (int slot : {1, 2}) {
        QString& text = fields_[size_t(kPhoneFields[size_t(slot)])];
        if (!text.isEmpty()) continue;
        text = formatted(mask, *number);
        setPhoneCountry(s, slot, *own, mask);
        break;
      }
    }
  }
  emit(std::move(s));
}

void AddContactBloc::prepareEditContactForm(const entities::Contact& contact, AddContactState& s) {
  // An absent value clears the field instead of leaving an earlier text in it.
  const auto put = [this](ContactField f, const std::optional<QString>& v) { fields_[size_t(f)] = v.value_or(QString()); };
  put(ContactField::title, contact.title);
  put(ContactField::firstName, contact.firstName);
  put(ContactField::lastName, contact.lastName);
  // Emptied first, so that a second init does not collect the same phones twice and send them
  // twice with the update.
  unshownPhones_.clear();
  std::array<std::optional<size_t>, 3> shownIn{};  // the phone each field shows
  std::vector<entities::NonCrmPhonesTypes> phones;
  std::vector<std::optional<CountryCodeModel>> countries;
  if (contact.phones)
    for (const auto& p : *contact.phones)
      if (p) {
        // Missing entries are dropped, and the two vectors grow together, so one index means the
        // same phone in phones, countries and taken.
        phones.push_back(*p);
        countries.push_back(p->e164number ? getCountryModel(*p->e164number) : std::nullopt);
      }
  std::vector<bool> taken(phones.size(), false);
  // The first phone of each kind, then the phones of other names into the fields left empty.
  for (size_t i = 0; i < phones.size(); ++i) {
    // Take phones named "Mobile Phone", "Phone" and "Mobile", all with known countries. This pass
    // gives the first to the mobile field and skips "Phone", which names no kind. The next pass
    // puts "Phone" into the empty primary field. The second mobile number is passed over by both
    // and ends in unshownPhones_, as does a phone whose country is unknown.
    const int kind = kindOf(phones[i].name);
    if (kind < 0 || shownIn[size_t(kind)] || !countries[i]) continue;
    shownIn[size_t(kind)] = i;
    taken[i] = true;
  }
  for (size_t i = 0; i < phones.size(); ++i) {
    // A second phone of a known kind is not moved into a field of another kind, since saving would
    // then rename it.
    if (taken[i] || kindOf(phones[i].name) >= 0 || !countries[i]) continue;
    for (size_t slot = 0; slot < 3; ++slot) {
      if (shownIn[slot]) continue;
      shownIn[slot] = i;
      taken[i] = true;
      break;
    }
  }
  for (size_t slot = 0; slot < 3; ++slot) {
    QString& text = fields_[size_t(kPhoneFields[slot])];
    text.clear();
    if (!shownIn[slot]) continue;
    const size_t i = *shownIn[slot];
    const QStringList mask = setFormatters(*countries[i]);
    // A country was found just for phones that have an e164number, and no other phone gets a
    // field, so the value is present here.
    text = formatted(mask, *phones[i].e164number);
    setPhoneCountry(s, int(slot), *countries[i], mask);
  }
  for (size_t i = 0; i < phones.size(); ++i)
    if (!taken[i]) unshownPhones_.push_back(phones[i]);
  put(ContactField::emailAddress, contact.emailAddress);
  // The form writes "company": a contact that carries only that (as after an earlier save
  // from this form) shows it, so a later save does not empty it.
  put(ContactField::companyName, contact.companyName && !contact.companyName->isEmpty() ? contact.companyName : contact.company);
  put(ContactField::department, contact.department);
  put(ContactField::countryCode, contact.countryCode);
  // A contact without an address is read as one with blank parts, which clears the four address
  // fields.
  const entities::NonCrmAddressType address = contact.address.value_or(entities::NonCrmAddressType{});
  put(ContactField::address1, address.address1);
  put(ContactField::address2, address.address2);
  put(ContactField::city, address.city);
  put(ContactField::zipCode, address.zipCode);
}

namespace {

struct PhoneText {
  QString name;
  QString text;
};

}  // namespace

// The fields the create and the update inputs share, as the form shows them.
template <class Args, class Field>
void fillFormFields(Args& a, const Field& field, int selectedValue) {
  // Blank fields are sent as empty strings, not left unset, so clearing a field in the form
  // reaches the service as a change. The field argument is a callable because this free function
  // has no access to the form's fields of the bloc.
  a.address = graphql::InputNonCrmAddressInput({.address1 = field(ContactField::address1),
                                                .address2 = field(ContactField::address2),
                                                .city = field(ContactField::city),
                                                .zipCode = field(ContactField::zipCode)});
  a.company = field(ContactField::companyName);
  a.countryCode = field(ContactField::countryCode);
  a.department = field(ContactField::department);
  a.emailAddress = field(ContactField::emailAddress);
  a.entity = QStringLiteral("Local");
  a.firstName = field(ContactField::firstName);
  a.lastName = field(ContactField::lastName);
  a.title = field(ContactField::title);
  a.type = selectedValue == 1 ? QStringLiteral("Private") : QStringLiteral("Shared");
}

graphql::InputNonCrmCreateContactInput AddContactBloc::prepareAddContact() const {
  graphql::InputNonCrmCreateContactInput::Args a;
  std::vector<graphql::InputNonCrmPhoneNumbersInput> phones;
  const QString names[] = {kPrimaryName, kMobileName, kOtherName};
  for (size_t slot = 0; slot < 3; ++slot) {
    const QString& text = field(kPhoneFields[slot]);
    if (text.isEmpty()) continue;
    graphql::InputNonCrmPhoneNumbersInput::Args p;
    p.name = names[slot];
    // The same text is sent in two forms: "+44 20 7946 0958" gives the number "2079460958" and the
    // e164number "+442079460958".
    p.number = removeCountryCode(text);
    p.e164number = removeNumberSpace(text);
    phones.emplace_back(p);
  }
  fillFormFields(a, [this](ContactField f) { return field(f); }, state().selectedValue);
  a.phones = std::move(phones);
  // After a partial match the state holds a contact built from a new form, whose id is empty. The
  // check keeps that empty id out of the create input.
  if (state().contact && !state().contact->id.isEmpty()) a.id = state().contact->id;
  return graphql::InputNonCrmCreateContactInput(a);
}

graphql::InputNonCrmUpdateContactInput AddContactBloc::prepareUpdateContact() const {
  graphql::InputNonCrmUpdateContactInput::Args a;
  std::vector<std::optional<graphql::InputNonCrmUpdatePhoneNumbersInput>> phones;
  const QString names[] = {kPrimaryName, kMobileName, kOtherName};
  for (size_t slot = 0; slot < 3; ++slot) {
    const QString& text = field(kPhoneFields[slot]);
    if (text.isEmpty()) continue;
    graphql::InputNonCrmUpdatePhoneNumbersInput::Args p;
    p.name = names[slot];
    p.number = removeCountryCode(text);
    p.e164number = removeNumberSpace(text);
    phones.emplace_back(graphql::InputNonCrmUpdatePhoneNumbersInput(p));
  }
  // Phones the form does not show go back as they were, so an edit loses none.
  for (const entities::NonCrmPhonesTypes& p : unshownPhones_) phones.emplace_back(unchanged(p));
  fillFormFields(a, [this](ContactField f) { return field(f); }, state().selectedValue);
  a.phones = std::move(phones);
  // The opened contact comes first, as the state's may by now be the copy made for a partial
  // match.
  a.id = opened_ ? opened_->id : (state().contact ? state().contact->id : QString());
  // The form does not show these four, and the copy made for a partial match lacks them, so they
  // are taken from the contact as it was opened.
  if (opened_) {
    a.createdByUserId = opened_->createdByUserId;
    a.updatedByUserId = opened_->updatedByUserId;
    a.createdByUserName = opened_->createdByUserName;
    a.updatedByUserName = opened_->updatedByUserName;
  }
  return graphql::InputNonCrmUpdateContactInput(a);
}

// Builds the contact that stands for the unsaved form while similar ones are reviewed. It keeps
// the id the state had, or an empty one for a new contact.
entities::Contact AddContactBloc::prepareContactForPartialMatch() const {
  entities::Contact c;
  c.id = state().contact ? state().contact->id : QString();
  c.firstName = field(ContactField::firstName);
  c.lastName = field(ContactField::lastName);
  c.title = field(ContactField::title);
  c.emailAddress = field(ContactField::emailAddress);
  c.company = field(ContactField::companyName);
  c.department = field(ContactField::department);
  c.countryCode = field(ContactField::countryCode);
  c.type = state().selectedValue == 1 ? QStringLiteral("Private") : QStringLiteral("Shared");
  c.address = entities::NonCrmAddressType{field(ContactField::address1), field(ContactField::address2),
                                          field(ContactField::city), field(ContactField::zipCode)};
  std::vector<std::optional<entities::NonCrmPhonesTypes>> phones;
  const QString names[] = {kPrimaryName, kMobileName, kOtherName};
  for (size_t slot = 0; slot < 3; ++slot) {
    const QString& text = field(kPhoneFields[slot]);
    if (text.isEmpty()) continue;
    entities::NonCrmPhonesTypes p;
    p.name = names[slot];
    // Here the phone keeps its text as the form shows it, blanks included, while the inputs for
    // the service strip it.
    p.e164number = text;
    phones.emplace_back(p);
  }
  c.phones = std::move(phones);
  return c;
}

// The outcome is visible for one emit, then the status falls back to eInitial while text and
// contacts stay in the state. A listener must therefore act on the first of the two states. The
// first emit gets a copy, because next is still needed for the second.
void AddContactBloc::finish(AddContactState next) {
  emit(next);
  next.callState = EAddContactStatus::eInitial;
  emit(std::move(next));
}

QCoro::Task<> AddContactBloc::onSubmit(SubmitContactEvent e) {
  // Every wait below goes through this guard, because the bloc may be destroyed while a request is
  // running.
  auto alive = guard();
  {
    AddContactState s = state();
    s.callState = EAddContactStatus::eInProgress;
    emit(std::move(s));
  }
  std::optional<Result<NonCrmValues>> answer;
  try {
    // A form opened without a contact always creates, also after a review was left.
    if (!opened_) {
      answer = co_await alive(useCase_->addContact(prepareAddContact(), e.localContactsOnly));
    } else {
      answer = co_await alive(useCase_->updateContact(prepareUpdateContact(), e.localContactsOnly));
    }
  } catch (const core::OwnerGone&) {
    // Must stay ahead of the general handler, which reads and emits the state of this object and
    // would report the exception as a failed save.
    throw;
  } catch (const std::exception& ex) {
    // A request that fails outright ends the save like a refused one.
    AddContactState s = state();
    s.callState = EAddContactStatus::eFailure;
    s.responseText = QString::fromUtf8(ex.what());
    finish(std::move(s));
    co_return;
  }
  // Read again after the wait: other events may have changed the state meanwhile, and emitting a
  // copy from before would undo them.
  AddContactState s = state();
  if (!answer->isSuccess()) {
    s.callState = EAddContactStatus::eFailure;
    s.responseText = answer->message();
    finish(std::move(s));
    co_return;
  }
  const NonCrmValues& v = *answer->value();
  const auto nonEmpty = [](const auto& list) { return list && !list->empty(); };
  // A group without contacts is no match, so a list that holds just such groups does not count as
  // an exact duplicate.
  const auto anyContacts = [](const std::optional<std::vector<contacts::DuplicateContacts>>& groups) {
    if (!groups) return false;
    for (const auto& g : *groups)
      if (g.contacts && !g.contacts->empty()) return true;
    return false;
  };
  // The service answers every list, empty ones included: what it did is in the lists
  // that hold something.
  if (nonEmpty(v.successIds)) {
    // The order of these checks decides when several lists hold something: a stored id wins over
    // all, then exact duplicates, failed ids, validation errors and similar contacts. With empty
    // successIds and one exact duplicate, the result is eExactMatch.
    s.callState = EAddContactStatus::eSuccess;
    s.responseText = answer->message();
    finish(std::move(s));
    co_return;
  }
  if (anyContacts(v.exactDuplicateContacts)) {
    s.callState = EAddContactStatus::eExactMatch;
    finish(std::move(s));
    co_return;
  }
  if (nonEmpty(v.failedIds)) {
    QStringList errors;
    // An entry without a text still gets a line: one without and one with "Bad email" give
    // "Failed" and "Bad email" on two lines.
    for (const contacts::FailedIds& f : *v.failedIds) errors << f.error.value_or(QStringLiteral("Failed"));
    s.callState = EAddContactStatus::eFailure;
    s.responseText = errors.join(QLatin1Char('\n'));
    finish(std::move(s));
    co_return;
  }
  if (nonEmpty(v.validationErrors)) {
    QStringList messages;
    for (const contacts::ValidationErrors& ve : *v.validationErrors) messages << ve.messageTexts();
    s.callState = EAddContactStatus::eFailure;
    s.responseText = messages.join(QLatin1Char('\n'));
    finish(std::move(s));
    co_return;
  }
  if (v.partialDuplicateContacts && !v.partialDuplicateContacts->empty()) {
    std::vector<entities::Contact> similar;
    // Groups are flattened into one list. With localContactsOnly a contact stays if its entity
    // contains "Local"; one without an entity is dropped.
    for (const auto& g : *v.partialDuplicateContacts) {
      if (!g.contacts) continue;
      for (const entities::Contact& c : *g.contacts)
        if (!e.localContactsOnly || c.entity.value_or(QString()).contains(QStringLiteral("Local"))) similar.push_back(c);
    }
    if (!similar.empty()) {
      // Replaces the state's contact but not opened_, so a later submit from this form still takes
      // the same branch, create or update.
      s.contact = prepareContactForPartialMatch();
      s.partialContacts = std::move(similar);
      s.callState = EAddContactStatus::ePartialMatch;
      finish(std::move(s));
      co_return;
    }
    // No similar contact left to review.
    s.callState = EAddContactStatus::eSuccess;
    s.responseText = answer->message();
    finish(std::move(s));
    co_return;
  }
  if (v.successIds) {
    // Reached when successIds is present but empty and no other list led to a result: an answer
    // without any complaint counts as a success.
    s.callState = EAddContactStatus::eSuccess;
    s.responseText = answer->message();
    finish(std::move(s));
    co_return;
  }
  // The answer holds nothing to report, so the progress status is withdrawn with a single emit and
  // no outcome is shown.
  s.callState = EAddContactStatus::eInitial;
  emit(std::move(s));
}

}  // namespace non_crm_contact
