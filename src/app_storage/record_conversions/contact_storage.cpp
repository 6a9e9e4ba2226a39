#include "app_storage/record_conversions/contact_storage.h"

namespace storage {

namespace {

entities::NonCrmPhonesTypes phoneEntity(const r_contact::RNonCrmPhonesTypes& p) {
  return {p.name, p.number, p.strippedNumber, p.e164number, p.nationalNumber, p.dialCountryCode};
}

entities::NonCrmAddressType addressEntity(const r_contact::RNonCrmAddressType& a) {
  return {a.address1, a.address2, a.city, a.zipCode};
}

}  // namespace

r_contact::RNonCrmPhonesTypes toRNonCrmPhonesTypes(const entities::NonCrmPhonesTypes& p) {
  return {p.name, p.number, p.strippedNumber, p.e164number, p.nationalNumber, p.dialCountryCode};
}

r_contact::RNonCrmAddressType toRNonCrmAddressType(const entities::NonCrmAddressType& a) {
  return {a.address1, a.address2, a.city, a.zipCode};
}

r_contact::RContact toRContact(const entities::Contact& c) {
  r_contact::RContact r;
  r.id = c.id;
  r.firstName = c.firstName;
  r.lastName = c.lastName;
  r.entity = c.entity;
  r.defaultContact = c.defaultContact;
  r.phoneNumbers = c.phoneNumbers;
  r.emails = c.emails;
  r.companyName = c.companyName;
  r.defaultSetByUserId = c.defaultSetByUserId;
  r.defaultSetByFullName = c.defaultSetByFullName;
  r.deeplinkUrl = c.deeplinkUrl;
  r.updatedAt = c.updatedAt;
  r.isInContactGroup = c.isInContactGroup;
  r.lastSyncDate = c.lastSyncDate;
  r.customerId = c.customerId;
  if (c.phones) {
    for (const auto& p : *c.phones) {
      if (p) r.phones.push_back(toRNonCrmPhonesTypes(*p));
    }
  }
  r.updatedOn = c.updatedOn;
  r.countryCode = c.countryCode;
  r.type = c.type;
  r.createdByUserId = c.createdByUserId;
  r.updatedByUserId = c.updatedByUserId;
  r.createdOn = c.createdOn;
  r.externalContactId = c.externalContactId;
  r.department = c.department;
  if (c.address) r.address = toRNonCrmAddressType(*c.address);
  r.company = c.company;
  r.instanceId = c.instanceId;
  r.clientConnectorId = c.clientConnectorId;
  r.owner = c.owner;
  r.createdByUserName = c.createdByUserName;
  r.updatedByUserName = c.updatedByUserName;
  r.emailAddress = c.emailAddress;
  r.title = c.title;
  r.teamId = c.teamId;
  return r;
}

entities::Contact toContact(const r_contact::RContact& r) {
  entities::Contact c;
  c.id = r.id;
  c.firstName = r.firstName;
  c.lastName = r.lastName;
  c.entity = r.entity;
  c.defaultContact = r.defaultContact;
  c.phoneNumbers = r.phoneNumbers;
  c.emails = r.emails;
  c.companyName = r.companyName;
  c.defaultSetByUserId = r.defaultSetByUserId;
  c.defaultSetByFullName = r.defaultSetByFullName;
  c.deeplinkUrl = r.deeplinkUrl;
  c.updatedAt = r.updatedAt ? r.updatedAt : core::DateTime::now();
  c.isInContactGroup = r.isInContactGroup;
  c.lastSyncDate = r.lastSyncDate;
  c.customerId = r.customerId;
  c.phones.emplace();
  for (const auto& p : r.phones) c.phones->emplace_back(phoneEntity(p));
  c.updatedOn = r.updatedOn;
  c.countryCode = r.countryCode;
  c.type = r.type;
  c.createdByUserId = r.createdByUserId;
  c.updatedByUserId = r.updatedByUserId;
  c.createdOn = r.createdOn;
  c.externalContactId = r.externalContactId;
  c.department = r.department;
  if (r.address) c.address = addressEntity(*r.address);
  c.company = r.company;
  c.instanceId = r.instanceId;
  c.clientConnectorId = r.clientConnectorId;
  c.owner = r.owner;
  c.createdByUserName = r.createdByUserName;
  c.updatedByUserName = r.updatedByUserName;
  c.emailAddress = r.emailAddress;
  c.title = r.title;
  c.teamId = r.teamId;
  return c;
}

}  // namespace storage
