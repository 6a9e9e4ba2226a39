/*
 * Converts a contact, with its phones and address, into new records. toRContact copies the plain
 * fields itself and calls the smaller converters for the nested phones and the address.
 */
#include "app_storage/record_conversions/contact_storage.h"

namespace storage {

using app_storage::RContact;
using app_storage::RNonCrmAddressType;
using app_storage::RNonCrmPhonesTypes;

RNonCrmPhonesTypes toRNonCrmPhonesTypes(const entities::NonCrmPhonesTypes& p) {
  // Values are matched by position, so this order must follow the record's fields; a swap of two
  // texts could go unnoticed by the compiler.
  return RNonCrmPhonesTypes({p.name, p.number, p.strippedNumber, p.e164number, p.nationalNumber, p.dialCountryCode});
}

RNonCrmAddressType toRNonCrmAddressType(const entities::NonCrmAddressType& a) {
  return RNonCrmAddressType({a.address1, a.address2, a.city, a.zipCode});
}

RNonCrmAddressType toRNonCrmPhonesTypes(const entities::NonCrmAddressType& a) { return toRNonCrmAddressType(a); }

RContact toRContact(const entities::Contact& c) {
  RContact::Fields f;
  f.firstName = c.firstName;
  f.lastName = c.lastName;
  f.entity = c.entity;
  f.defaultContact = c.defaultContact;
  // Copying by range lets the entity and the record use different list types.
  f.phoneNumbers.assign(c.phoneNumbers.begin(), c.phoneNumbers.end());
  f.emails.assign(c.emails.begin(), c.emails.end());
  f.companyName = c.companyName;
  f.defaultSetByUserId = c.defaultSetByUserId;
  f.defaultSetByFullName = c.defaultSetByFullName;
  f.deeplinkUrl = c.deeplinkUrl;
  f.updatedAt = c.updatedAt;
  f.isInContactGroup = c.isInContactGroup;
  f.lastSyncDate = c.lastSyncDate;
  f.customerId = c.customerId;
  if (c.phones) {
    // Order is kept but positions shift: a list of A, absent, B is stored as A, B, so indexes in
    // the two lists need not agree.
    for (const auto& p : *c.phones)
      if (p) f.phones.push_back(toRNonCrmPhonesTypes(*p));
  }
  f.updatedOn = c.updatedOn;
  f.countryCode = c.countryCode;
  f.type = c.type;
  f.createdByUserId = c.createdByUserId;
  f.updatedByUserId = c.updatedByUserId;
  f.createdOn = c.createdOn;
  f.externalContactId = c.externalContactId;
  f.department = c.department;
  // A contact without an address leaves the link unset instead of storing an empty address.
  if (c.address) f.address = toRNonCrmAddressType(*c.address);
  f.company = c.company;
  f.instanceId = c.instanceId;
  f.clientConnectorId = c.clientConnectorId;
  f.owner = c.owner;
  f.createdByUserName = c.createdByUserName;
  f.updatedByUserName = c.updatedByUserName;
  f.emailAddress = c.emailAddress;
  f.title = c.title;
  f.teamId = c.teamId;
  return RContact(c.id, f);
}

}  // namespace storage
