#pragma once
// Stand-ins for the stored contact records of the contacts database file. They hold the
// properties the contact record's conversions write and read; the database work
// replaces them with its stored record classes of the same names and properties.

#include "core/time/date_time.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace r_contact {

struct RNonCrmPhonesTypes {
  std::optional<QString> name;
  std::optional<QString> number;
  std::optional<QString> strippedNumber;
  std::optional<QString> e164number;
  std::optional<QString> nationalNumber;
  std::optional<qint64> dialCountryCode;
};

struct RNonCrmAddressType {
  std::optional<QString> address1;
  std::optional<QString> address2;
  std::optional<QString> city;
  std::optional<QString> zipCode;
};

struct RContact {
  QString id;  // primary key
  std::optional<QString> firstName;
  std::optional<QString> lastName;
  std::optional<QString> entity;
  std::optional<bool> defaultContact;
  QStringList phoneNumbers;
  QStringList emails;
  std::optional<QString> companyName;
  std::optional<QString> defaultSetByUserId;
  std::optional<QString> defaultSetByFullName;
  std::optional<QString> deeplinkUrl;
  std::optional<core::DateTime> updatedAt;
  std::optional<bool> isInContactGroup;
  std::optional<core::DateTime> lastSyncDate;
  std::optional<QString> customerId;
  std::vector<RNonCrmPhonesTypes> phones;  // never absent, no absent entries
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

}  // namespace r_contact
