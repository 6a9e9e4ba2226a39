/*
 * Plain event types that carry the user's merge choices to the bloc. One class template covers the
 * per-field choices and gives each MergeField value its own type, so the bloc can register one
 * handler per field, each writing the matching flag of its state. The aliases only name those
 * types.
 */
#pragma once
// What the merge screen sends its state holder: each "changed" event sets one choice.

#include "features/contacts/domain/review_merge_rules.h"

namespace contacts {

struct InitMergeContactEvent {};
struct PrincipalContactChangedEvent {
  bool value;
};
struct ShareContactChangedEvent {
  bool value;
};
// One field's choice: true the new contact's value, false the existing contact's.
template <MergeField F>
struct MergeFieldChangedEvent {
  static constexpr MergeField field = F;
  // A plain bool, while the state's flag is optional: an event can switch a field to the other
  // contact but never back to not chosen.
  bool value;
};
using TitleContactChangedEvent = MergeFieldChangedEvent<MergeField::title>;
using FirstNameContactChangedEvent = MergeFieldChangedEvent<MergeField::firstName>;
using LastNameContactChangedEvent = MergeFieldChangedEvent<MergeField::lastName>;
using PrimaryPhoneContactChangedEvent = MergeFieldChangedEvent<MergeField::primaryPhone>;
using MobilePhoneContactChangedEvent = MergeFieldChangedEvent<MergeField::mobilePhone>;
using OtherPhoneContactChangedEvent = MergeFieldChangedEvent<MergeField::otherPhone>;
using EmailContactChangedEvent = MergeFieldChangedEvent<MergeField::email>;
using CompanyContactChangedEvent = MergeFieldChangedEvent<MergeField::company>;
using DepartmentContactChangedEvent = MergeFieldChangedEvent<MergeField::department>;
using Address1ContactChangedEvent = MergeFieldChangedEvent<MergeField::address1>;
using Address2ContactChangedEvent = MergeFieldChangedEvent<MergeField::address2>;
using CityContactChangedEvent = MergeFieldChangedEvent<MergeField::city>;
using ZipCodeContactChangedEvent = MergeFieldChangedEvent<MergeField::zipCode>;
using CountryCodeContactChangedEvent = MergeFieldChangedEvent<MergeField::countryCode>;
// Carries no data, as the choices are already in the state.
struct MergeSubmitContactEvent {};

}  // namespace contacts
