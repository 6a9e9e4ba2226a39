#pragma once
// The stored contacts of the contact list: CRM contacts and those the service keeps,
// with the phones and address of the latter as parts of the contact.
//
// Each record's fields are declared once, in its list below (stored order; see
// declared_fields.h); the class schema, the constructor, the getters and the JSON
// form follow from it.

#include "app_storage/realm_storage/declared_fields.h"
#include "entities/contact.h"

namespace app_storage {

#define KQ_R_NON_CRM_PHONES_TYPES_FIELDS(F) \
  F(OPT_TEXT, name)                         \
  F(OPT_TEXT, number)                       \
  F(OPT_TEXT, strippedNumber)               \
  F(OPT_TEXT, e164number)                   \
  F(OPT_TEXT, nationalNumber)               \
  F(OPT_INT, dialCountryCode)

class RNonCrmPhonesTypes : public Record {
  KQ_DECLARED_FIELDS(KQ_R_NON_CRM_PHONES_TYPES_FIELDS)
  KQ_DECLARED_STORED(RNonCrmPhonesTypes, KQ_R_NON_CRM_PHONES_TYPES_FIELDS)
  explicit RNonCrmPhonesTypes(const Fields& f = {});
};

#define KQ_R_NON_CRM_ADDRESS_TYPE_FIELDS(F) \
  F(OPT_TEXT, address1)                     \
  F(OPT_TEXT, address2)                     \
  F(OPT_TEXT, city)                         \
  F(OPT_TEXT, zipCode)

class RNonCrmAddressType : public Record {
  KQ_DECLARED_FIELDS(KQ_R_NON_CRM_ADDRESS_TYPE_FIELDS)
  KQ_DECLARED_STORED(RNonCrmAddressType, KQ_R_NON_CRM_ADDRESS_TYPE_FIELDS)
  explicit RNonCrmAddressType(const Fields& f = {});
};

#define KQ_R_CONTACT_FIELDS(F)                 \
  F(KEY_P, id)                                 \
  F(OPT_TEXT, firstName)                       \
  F(OPT_TEXT, lastName)                        \
  F(OPT_TEXT, entity)                          \
  F(OPT_BOOL, defaultContact)                  \
  F(TEXTS, phoneNumbers)                       \
  F(TEXTS, emails)                             \
  F(OPT_TEXT, companyName)                     \
  F(OPT_TEXT, defaultSetByUserId)              \
  F(OPT_TEXT, defaultSetByFullName)            \
  F(OPT_TEXT, deeplinkUrl)                     \
  F(OPT_TIME, updatedAt)                       \
  F(OPT_BOOL, isInContactGroup)                \
  F(OPT_TIME, lastSyncDate)                    \
  F(OPT_TEXT, customerId)                      \
  F(LIST, phones, RNonCrmPhonesTypes)          \
  F(OPT_TEXT, updatedOn)                       \
  F(OPT_TEXT, countryCode)                     \
  F(OPT_TEXT, type)                            \
  F(OPT_TEXT, createdByUserId)                 \
  F(OPT_TEXT, updatedByUserId)                 \
  F(OPT_TEXT, createdOn)                       \
  F(OPT_TEXT, externalContactId)               \
  F(OPT_TEXT, department)                      \
  F(LINK, address, RNonCrmAddressType)         \
  F(OPT_TEXT, company)                         \
  F(OPT_TEXT, instanceId)                      \
  F(OPT_TEXT, clientConnectorId)               \
  F(OPT_TEXT, owner)                           \
  F(OPT_TEXT, createdByUserName)               \
  F(OPT_TEXT, updatedByUserName)               \
  F(OPT_TEXT, emailAddress)                    \
  F(OPT_TEXT, title)                           \
  F(OPT_TEXT, teamId)

class RContact : public Record {
  KQ_DECLARED_FIELDS(KQ_R_CONTACT_FIELDS)
  // toJson: updatedAt null when absent, lastSyncDate only when stored.
  KQ_DECLARED_STORED(RContact, KQ_R_CONTACT_FIELDS)
  explicit RContact(const QString& id, const Fields& f = {});

  // The contact's JSON reader over toJson: times cut to milliseconds in UTC, a
  // missing updatedAt the time of reading, phones always a list.
  entities::Contact toContact() const;
};

}  // namespace app_storage
