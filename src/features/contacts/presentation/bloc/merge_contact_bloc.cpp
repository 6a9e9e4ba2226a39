/*
 * Compares two contacts field by field, builds the single update that merges them and carries it
 * through the back end. The free functions work from a MergeContactState alone, while the holder
 * changes that state as events arrive, working on a copy so that the other choices survive. On
 * submit the kept record is written first, and the other is deleted only once the write has
 * returned an id, so a refused write removes neither contact. The principal choice decides both
 * which record is written and where unchosen fields come from.
 */
#include "features/contacts/presentation/bloc/merge_contact_bloc.h"

#include "utils/phone_number_formatter.h"

namespace contacts {

using merge_contact_state::EContactStatus;

namespace {

// Points into the given contact, so the result must not outlive it. It is not null: a missing
// address or a field without text here, such as a phone, yields the shared empty value.
const std::optional<QString>* textOf(const entities::Contact& c, MergeField f) {
  static const std::optional<QString> none;
  switch (f) {
    case MergeField::title: return &c.title;
    case MergeField::firstName: return &c.firstName;
    case MergeField::lastName: return &c.lastName;
    case MergeField::email: return &c.emailAddress;
    case MergeField::company: return &c.company;
    case MergeField::department: return &c.department;
    case MergeField::countryCode: return &c.countryCode;
    case MergeField::address1: return c.address ? &c.address->address1 : &none;
    case MergeField::address2: return c.address ? &c.address->address2 : &none;
    case MergeField::city: return c.address ? &c.address->city : &none;
    case MergeField::zipCode: return c.address ? &c.address->zipCode : &none;
    default: return &none;
  }
}

// The position in the contact's phone list, or -1 for a field that is not a phone; mergeFieldRows
// tells the two kinds of row apart by it.
int phonePosition(MergeField f) {
  return f == MergeField::primaryPhone ? 0 : f == MergeField::mobilePhone ? 1 : f == MergeField::otherPhone ? 2 : -1;
}

// Null means the list has no such position; a pointer to an empty optional means the position
// exists but holds no phone. Callers treat the two differently.
const std::optional<entities::NonCrmPhonesTypes>* phoneAt(const entities::Contact& c, int i) {
  if (!c.phones || i < 0 || size_t(i) >= c.phones->size()) return nullptr;
  return &(*c.phones)[size_t(i)];
}

// A phone as its contact's column shows it: the new contact's as typed, the existing
// contact's in the display form; empty text when the contact has no phone there.
QString shownPhone(const entities::Contact& c, int i, bool fromNew) {
  const auto* p = phoneAt(c, i);
  if (!p) return {};
  const QString number = *p && (*p)->e164number ? *(*p)->e164number : QString();
  if (fromNew) return number;
  return utils::PhoneNumberFormatter::formatPhoneNumber(number);
}

// No phone at that position gives empty text, while an entry without a phone or number gives
// nullopt. mergeFieldRows counts both as empty when it decides whether to show the row.
std::optional<QString> shownNewPhone(const entities::Contact& c, int i) {
  const auto* p = phoneAt(c, i);
  if (!p) return QString();
  if (!*p) return std::nullopt;
  return (*p)->e164number;
}

const QString kPhoneNames[3] = {QStringLiteral("Primary phone"), QStringLiteral("Mobile phone"),
                                QStringLiteral("Other phone")};

// The national digits are taken from the number as its column shows it, the e164 form from the
// stored number. Without a number both stay unset and only the name is sent.
graphql::InputNonCrmUpdatePhoneNumbersInput phoneInput(const std::optional<entities::NonCrmPhonesTypes>& p, bool fromNew,
                                                       const QString& name) {
  graphql::InputNonCrmUpdatePhoneNumbersInput::Args a;
  a.name = name;
  if (p && p->e164number) {
    const QString shown = fromNew ? *p->e164number : utils::PhoneNumberFormatter::formatPhoneNumber(*p->e164number);
    a.number = nationalDigitsOf(shown);
    a.e164number = e164Of(*p->e164number);
  }
  return graphql::InputNonCrmUpdatePhoneNumbersInput(a);
}

}  // namespace

std::vector<MergeFieldRow> mergeFieldRows(const MergeContactState& s) {
  std::vector<MergeFieldRow> rows;
  for (int i = 0; i < kMergeFieldCount; ++i) {
    const MergeField f = MergeField(i);
    MergeFieldRow row{f, mergeFieldLabel(f), std::nullopt, std::nullopt, s.flag(f)};
    if (const int pos = phonePosition(f); pos >= 0) {
      // The third phone in "Other phone", which is also the one sent.
      row.newValue = shownNewPhone(s.newContact, pos);
      row.existingValue = shownPhone(s.existingContact, pos, false);
    } else {
      row.newValue = *textOf(s.newContact, f);
      row.existingValue = *textOf(s.existingContact, f);
    }
    // A field empty on both sides gets no row, as there is nothing to choose between; a value on
    // one side is enough to show it.
    const bool none = row.newValue.value_or(QString()).isEmpty() && row.existingValue.value_or(QString()).isEmpty();
    if (!none) rows.push_back(std::move(row));
  }
  return rows;
}

// These three choices must be set; other fields may stay open, because mergedContactInput falls
// back to the kept contact for them.
bool mergeEnabled(const MergeContactState& s) {
  return s.isContactFirstName && s.isContactLastName && s.isContactPrimaryPhone;
}

std::optional<QString> mergeRefusal(const MergeContactState& s, bool isAdmin) {
  // Keeping the new contact means the existing one is deleted after the merge, hence the privilege
  // check for a shared one.
  if (!isAdmin && s.isPrincipalContact == true && s.existingContact.type == QStringLiteral("Shared"))
    return QStringLiteral("You do not have sufficient privileges to merge and delete a shared contact");
  // Only a new contact that already has an id is a second stored record, so only then must the
  // user say which of the two survives.
  if (!s.isPrincipalContact && !s.newContact.id.isEmpty())
    return QStringLiteral("Please select a principal contact to merge against");
  return std::nullopt;
}

graphql::InputNonCrmUpdateContactInput mergedContactInput(const MergeContactState& s) {
  const bool keepNew = s.isPrincipalContact == true;
  const entities::Contact& kept = keepNew ? s.newContact : s.existingContact;
  // The chosen column's contact, or for a field nobody chose the one whose record is written.
  auto source = [&](MergeField f) -> std::pair<const entities::Contact*, bool> {
    // An explicit choice wins over the principal. With the new contact as principal, a city nobody
    // chose comes from the new contact, and a city chosen from the existing one still comes from
    // there.
    const bool fromNew = s.flag(f).value_or(keepNew);
    return {fromNew ? &s.newContact : &s.existingContact, fromNew};
  };
  auto value = [&](MergeField f) { return *textOf(*source(f).first, f); };

  std::vector<std::optional<graphql::InputNonCrmUpdatePhoneNumbersInput>> phones;
  for (MergeField f : {MergeField::primaryPhone, MergeField::mobilePhone, MergeField::otherPhone}) {
    const auto [from, fromNew] = source(f);
    const int pos = phonePosition(f);
    // A phone the chosen contact lacks is left out, not sent empty: with the mobile phone taken
    // from a contact that has one phone, no mobile entry is sent. The name follows the position,
    // whatever the phone was called before.
    if (const auto* p = phoneAt(*from, pos)) phones.push_back(phoneInput(*p, fromNew, kPhoneNames[pos]));
  }
  // Phones past the third have no row to choose them: the written contact keeps them.
  if (kept.phones)
    for (size_t i = 3; i < kept.phones->size(); ++i) {
      // With five phones on the kept contact, positions 3 and 4 are added here under their own
      // names, or as "Other phone" when they have none.
      const auto& p = (*kept.phones)[i];
      phones.push_back(phoneInput(p, keepNew, p && p->name ? *p->name : kPhoneNames[2]));
    }

  graphql::InputNonCrmAddressInput::Args address;
  address.address1 = value(MergeField::address1);
  address.address2 = value(MergeField::address2);
  address.city = value(MergeField::city);
  address.zipCode = value(MergeField::zipCode);

  graphql::InputNonCrmUpdateContactInput::Args a;
  a.id = keepNew ? s.newContact.id : s.existingContact.id;
  a.firstName = value(MergeField::firstName);
  a.lastName = value(MergeField::lastName);
  a.title = value(MergeField::title);
  a.emailAddress = value(MergeField::email);
  a.company = value(MergeField::company);
  a.department = value(MergeField::department);
  a.countryCode = value(MergeField::countryCode);
  a.entity = s.newContact.entity.value_or(QStringLiteral("Local"));
  a.type = s.isContactShare ? QStringLiteral("Private") : QStringLiteral("Shared");
  a.phones = std::move(phones);
  a.address = graphql::InputNonCrmAddressInput(address);
  return graphql::InputNonCrmUpdateContactInput(a);
}

// The base is initialized before the members, so newContact is copied into the initial state and
// only afterwards moved into newContact_.
MergeContactBloc::MergeContactBloc(ReviewMergeContactUseCase useCase, entities::Contact newContact,
                                   entities::Contact existingContact, QObject* parent)
    : Bloc(MergeContactState::initial(newContact, std::move(existingContact)), parent),
      useCase_(std::move(useCase)),
      newContact_(std::move(newContact)) {
  on<InitMergeContactEvent>([this](const InitMergeContactEvent&) { withStatus(EContactStatus::eInitial); });
  on<PrincipalContactChangedEvent>([this](const PrincipalContactChangedEvent& e) {
    MergeContactState s = state();
    s.isPrincipalContact = e.value;
    emit(std::move(s));
  });
  on<ShareContactChangedEvent>([this](const ShareContactChangedEvent& e) {
    MergeContactState s = state();
    s.isContactShare = e.value;
    emit(std::move(s));
  });
  // Registers the handlers of the merge fields at compile time, one index for each field from 0 to
  // kMergeFieldCount - 1.
  onFields(std::make_integer_sequence<int, kMergeFieldCount>{});
  on<MergeSubmitContactEvent>(
      [this](const MergeSubmitContactEvent& e) -> QCoro::Task<> { return _onMergeSaveSimilarContactEvent(e); });
}

// Without a text the previous responseText stays. An empty text that is passed in does replace it.
void MergeContactBloc::withStatus(EContactStatus status, std::optional<QString> text) {
  MergeContactState s = state();
  s.status = status;
  if (text) s.responseText = std::move(text);
  emit(std::move(s));
}

QCoro::Task<> MergeContactBloc::_onMergeSaveSimilarContactEvent(const MergeSubmitContactEvent&) {
  auto alive = guard();
  withStatus(EContactStatus::eInProgress);
  // Held outside the try block because the outcome is read after it; it is filled on every path
  // that gets past the handler.
  std::optional<Result<NonCrmValues>> result;
  try {
    // Building the input inside the try block means that an exception from it is reported like a
    // failed request.
    graphql::InputNonCrmUpdateContactInput input = prepareContact();
    result = co_await useCase_.updateContact(std::move(input));
  } catch (const std::exception& e) {
    // A request that failed outright: told like a refusal, the choices kept.
    if (!alive) co_return;
    const QString text = QString::fromUtf8(e.what());
    withStatus(EContactStatus::eFailure, text);
    withStatus(EContactStatus::eInitial, text);
    co_return;
  }
  // The holder may have ended during the wait, so this check comes before any use of its state or
  // members.
  if (!alive) co_return;
  if (!result->isSuccess()) {
    // The failure is emitted first and eInitial straight after it with the same text, so the page
    // can be used again with its choices unchanged.
    withStatus(EContactStatus::eFailure, result->message());
    withStatus(EContactStatus::eInitial, result->message());
    co_return;
  }
  const NonCrmValues& v = *result->value();
  // Only a written id is a save: an empty list comes with every refusal.
  if (v.successIds && !v.successIds->isEmpty()) {
    QString told;
    // A new contact without an id was never stored, so there is no second record to delete.
    if (!newContact_.id.isEmpty()) {
      // The record that was not kept: the existing one when the new contact is the principal,
      // otherwise the new one. It is read before the wait, while the holder is known to be there.
      const QString other = state().isPrincipalContact == true ? state().existingContact.id : newContact_.id;
      bool deleted = false;
      try {
        const Result<bool> d = co_await useCase_.deleteContact(other);
        deleted = d.isSuccess();
      } catch (const std::exception&) {
      }
      if (!alive) co_return;
      // The merge is already written at this point, so a failed deletion does not undo it: the
      // outcome is still success, with a text saying that the other contact remains.
      if (!deleted) told = mergedButNotDeletedText();
    }
    withStatus(EContactStatus::eSuccess, told);
    co_return;
  }
  // Exact duplicates are tested first, so an answer that lists both kinds is reported as an exact
  // match.
  if (v.exactDuplicateContacts && !v.exactDuplicateContacts->empty()) {
    withStatus(EContactStatus::eExactMatch, QStringLiteral("exactDuplicateContacts"));
  } else if (v.partialDuplicateContacts && !v.partialDuplicateContacts->empty()) {
    withStatus(EContactStatus::ePartialMatch, QStringLiteral("partialDuplicateContacts"));
  } else if (const auto reason = unsavedReason(v)) {
    // Validation errors, one per line, or the back end's refusal of the write.
    withStatus(EContactStatus::eFailure, *reason);
  }
  withStatus(EContactStatus::eInitial, QStringLiteral("Contact created successfully"));
}

}  // namespace contacts
