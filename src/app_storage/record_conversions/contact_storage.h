#pragma once
// The contact to its stored form: a new record, not yet stored.

#include "app_storage/realm_storage/contacts/models/r_contact.h"
#include "entities/contact.h"

namespace storage {

// Absent entries of `phones` are left out, as the stored list cannot hold them; an
// absent list is stored as an empty one.
app_storage::RContact toRContact(const entities::Contact& contact);
app_storage::RNonCrmPhonesTypes toRNonCrmPhonesTypes(const entities::NonCrmPhonesTypes& phone);
// The address conversion bears the phone conversion's name.
app_storage::RNonCrmAddressType toRNonCrmPhonesTypes(const entities::NonCrmAddressType& address);
app_storage::RNonCrmAddressType toRNonCrmAddressType(const entities::NonCrmAddressType& address);

}  // namespace storage
