#pragma once
// The stored contacts of the contact list: CRM contacts and those the service keeps,
// with the phones and address of the latter as parts of the contact.

#include "app_storage/realm_storage/record.h"
#include "entities/contact.h"

namespace app_storage {

class RNonCrmPhonesTypes : public Record {
 public:
  struct Fields {
    std::optional<QString> name;
    std::optional<QString> number;
    std::optional<QString> strippedNumber;
    std::optional<QString> e164number;
    std::optional<QString> nationalNumber;
    std::optional<qint64> dialCountryCode;
  };
  static const object_db::ClassSchema& schema();
  explicit RNonCrmPhonesTypes(const Fields& f = {});
  explicit RNonCrmPhonesTypes(object_db::Object o) : Record(std::move(o)) {}
  static RNonCrmPhonesTypes fromEJson(const Json& json);

  KQ_OPT_TEXT(name)
  KQ_OPT_TEXT(number)
  KQ_OPT_TEXT(strippedNumber)
  KQ_OPT_TEXT(e164number)
  KQ_OPT_TEXT(nationalNumber)
  KQ_OPT_INT(dialCountryCode)

  Json toJson() const;
};

class RNonCrmAddressType : public Record {
 public:
  struct Fields {
    std::optional<QString> address1;
    std::optional<QString> address2;
    std::optional<QString> city;
    std::optional<QString> zipCode;
  };
  static const object_db::ClassSchema& schema();
  explicit RNonCrmAddressType(const Fields& f = {});
  explicit RNonCrmAddressType(object_db::Object o) : Record(std::move(o)) {}
  static RNonCrmAddressType fromEJson(const Json& json);

  KQ_OPT_TEXT(address1)
  KQ_OPT_TEXT(address2)
  KQ_OPT_TEXT(city)
  KQ_OPT_TEXT(zipCode)

  Json toJson() const;
};

class RContact : public Record {
 public:
  struct Fields {
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> entity;
    std::optional<bool> defaultContact;
    std::vector<QString> phoneNumbers;
    std::vector<QString> emails;
    std::optional<QString> companyName;
    std::optional<QString> defaultSetByUserId;
    std::optional<QString> defaultSetByFullName;
    std::optional<QString> deeplinkUrl;
    std::optional<core::DateTime> updatedAt;
    std::optional<bool> isInContactGroup;
    std::optional<core::DateTime> lastSyncDate;
    std::optional<QString> customerId;
    std::vector<RNonCrmPhonesTypes> phones;
    std::optional<QString> updatedOn;
    std::optional<QString> countryCode;
    std::optional<QString> type;
    std::optional<QString> createdByUserId;
    std::optional<QString> updatedByUserId;
    std::optional<QString> createdOn;
    std::optional<QString> externalContactId;
    std::optional<QString> department;
    std::optional<RNonCrmAddressType> address;
    std::optional<QString> company;
    std::optional<QString> instanceId;
    std::optional<QString> clientConnectorId;
    std::optional<QString> owner;
    std::optional<QString> createdByUserName;
    std::optional<QString> updatedByUserName;
    std::optional<QString> emailAddress;
    std::optional<QString> title;
    std::optional<QString> teamId;
  };
  static const object_db::ClassSchema& schema();
  explicit RContact(const QString& id, const Fields& f = {});
  explicit RContact(object_db::Object o) : Record(std::move(o)) {}
  static RContact fromEJson(const Json& json);

  KQ_TEXT(id)
  KQ_OPT_TEXT(firstName)
  KQ_OPT_TEXT(lastName)
  KQ_OPT_TEXT(entity)
  KQ_OPT_BOOL(defaultContact)
  KQ_TEXTS(phoneNumbers)
  KQ_TEXTS(emails)
  KQ_OPT_TEXT(companyName)
  KQ_OPT_TEXT(defaultSetByUserId)
  KQ_OPT_TEXT(defaultSetByFullName)
  KQ_OPT_TEXT(deeplinkUrl)
  KQ_OPT_TIME(updatedAt)
  KQ_OPT_BOOL(isInContactGroup)
  KQ_OPT_TIME(lastSyncDate)
  KQ_OPT_TEXT(customerId)
  KQ_LIST(RNonCrmPhonesTypes, phones)
  KQ_OPT_TEXT(updatedOn)
  KQ_OPT_TEXT(countryCode)
  KQ_OPT_TEXT(type)
  KQ_OPT_TEXT(createdByUserId)
  KQ_OPT_TEXT(updatedByUserId)
  KQ_OPT_TEXT(createdOn)
  KQ_OPT_TEXT(externalContactId)
  KQ_OPT_TEXT(department)
  KQ_LINK(RNonCrmAddressType, address)
  KQ_OPT_TEXT(company)
  KQ_OPT_TEXT(instanceId)
  KQ_OPT_TEXT(clientConnectorId)
  KQ_OPT_TEXT(owner)
  KQ_OPT_TEXT(createdByUserName)
  KQ_OPT_TEXT(updatedByUserName)
  KQ_OPT_TEXT(emailAddress)
  KQ_OPT_TEXT(title)
  KQ_OPT_TEXT(teamId)

  Json toJson() const;
  // The contact's JSON reader over toJson: times cut to milliseconds in UTC, a
  // missing updatedAt the time of reading, phones always a list.
  entities::Contact toContact() const;
};

}  // namespace app_storage
