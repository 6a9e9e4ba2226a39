#include "app_storage/record_conversions/contact_storage.h"

#include "entities/record_fields.h"

namespace storage {

r_contact::RNonCrmPhonesTypes toRNonCrmPhonesTypes(const entities::NonCrmPhonesTypes& p) {
  return entities::phoneEntryAs<r_contact::RNonCrmPhonesTypes>(p);
}

r_contact::RNonCrmAddressType toRNonCrmAddressType(const entities::NonCrmAddressType& a) {
  return entities::addressAs<r_contact::RNonCrmAddressType>(a);
}

r_contact::RContact toRContact(const entities::Contact& c) {
  r_contact::RContact r;
  entities::copyContactFields(c, r);
  r.phoneNumbers = c.phoneNumbers;
  r.emails = c.emails;
  r.updatedAt = c.updatedAt;
  if (c.phones) {
    for (const auto& p : *c.phones) {
      if (p) r.phones.push_back(toRNonCrmPhonesTypes(*p));
    }
  }
  if (c.address) r.address = toRNonCrmAddressType(*c.address);
  return r;
}

entities::Contact toContact(const r_contact::RContact& r) {
  entities::Contact c;
  entities::copyContactFields(r, c);
  c.phoneNumbers = r.phoneNumbers;
  c.emails = r.emails;
  c.updatedAt = r.updatedAt ? r.updatedAt : core::DateTime::now();
  c.phones.emplace();
  for (const auto& p : r.phones) c.phones->emplace_back(entities::phoneEntryAs<entities::NonCrmPhonesTypes>(p));
  if (r.address) c.address = entities::addressAs<entities::NonCrmAddressType>(*r.address);
  return c;
}

}  // namespace storage
