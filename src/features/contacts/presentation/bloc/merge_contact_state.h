#pragma once
// The contact merge's state: the two contacts (never changed), the progress, the last
// outcome's text, which contact keeps its id, the sharing of the merged contact and one
// choice per field (true: the new contact's value, false: the existing one's, none: not
// chosen).

#include <QString>
#include <array>
#include <optional>

#include "entities/contact.h"
#include "features/contacts/domain/review_merge_rules.h"

namespace contacts {

namespace merge_contact_state {
enum class EContactStatus { eInitial, eInProgress, eSuccess, eFailure, eExactMatch, ePartialMatch };
}

struct MergeContactState {
  entities::Contact newContact;
  entities::Contact existingContact;
  merge_contact_state::EContactStatus status = merge_contact_state::EContactStatus::eInitial;
  std::optional<QString> responseText;
  std::optional<bool> isPrincipalContact;
  bool isContactShare = false;
  std::optional<bool> isContactTitle;
  std::optional<bool> isContactFirstName;
  std::optional<bool> isContactLastName;
  std::optional<bool> isContactPrimaryPhone;
  std::optional<bool> isContactMobilePhone;
  std::optional<bool> isContactOtherPhone;
  std::optional<bool> isContactEmail;
  std::optional<bool> isContactCompany;
  std::optional<bool> isContactDepartment;
  std::optional<bool> isContactAddress1;
  std::optional<bool> isContactAddress2;
  std::optional<bool> isContactCity;
  std::optional<bool> isContactZipCode;
  std::optional<bool> isContactCountryCode;

  // The two contacts, no choices, sharing from the edited contact (an id) or else from
  // the existing one.
  static MergeContactState initial(entities::Contact newContact, entities::Contact existingContact) {
    MergeContactState s;
    const bool edited = !newContact.id.isEmpty();
    s.isContactShare = (edited ? newContact.type : existingContact.type) == QStringLiteral("Private");
    s.newContact = std::move(newContact);
    s.existingContact = std::move(existingContact);
    return s;
  }

  const std::optional<bool>& flag(MergeField f) const { return const_cast<MergeContactState*>(this)->flag(f); }
  std::optional<bool>& flag(MergeField f) {
    switch (f) {
      case MergeField::title: return isContactTitle;
      case MergeField::firstName: return isContactFirstName;
      case MergeField::lastName: return isContactLastName;
      case MergeField::primaryPhone: return isContactPrimaryPhone;
      case MergeField::mobilePhone: return isContactMobilePhone;
      case MergeField::otherPhone: return isContactOtherPhone;
      case MergeField::email: return isContactEmail;
      case MergeField::company: return isContactCompany;
      case MergeField::department: return isContactDepartment;
      case MergeField::address1: return isContactAddress1;
      case MergeField::address2: return isContactAddress2;
      case MergeField::city: return isContactCity;
      case MergeField::zipCode: return isContactZipCode;
      case MergeField::countryCode: break;
    }
    return isContactCountryCode;
  }

  friend bool operator==(const MergeContactState& a, const MergeContactState& b) {
    if (!(a.newContact == b.newContact && a.existingContact == b.existingContact && a.status == b.status &&
          a.responseText.value_or(QString()) == b.responseText.value_or(QString()) &&
          a.isPrincipalContact == b.isPrincipalContact && a.isContactShare == b.isContactShare))
      return false;
    for (int i = 0; i < kMergeFieldCount; ++i)
      if (a.flag(MergeField(i)) != b.flag(MergeField(i))) return false;
    return true;
  }
};

}  // namespace contacts
