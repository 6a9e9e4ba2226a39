#pragma once
// The contact record to and from its stored form.

#include "app_storage/record_conversions/stored_contact_records.h"
#include "entities/contact.h"

namespace storage {

// Absent entries of `phones` are left out, as the stored list cannot hold them; an
// absent list is stored as an empty one.
r_contact::RContact toRContact(const entities::Contact& contact);
r_contact::RNonCrmPhonesTypes toRNonCrmPhonesTypes(const entities::NonCrmPhonesTypes& phone);
r_contact::RNonCrmAddressType toRNonCrmAddressType(const entities::NonCrmAddressType& address);

// A contact read back always has a (possibly empty) phones list; a record without
// updatedAt gets the time of reading, as the contact's JSON reader gives it.
entities::Contact toContact(const r_contact::RContact& stored);

}  // namespace storage
