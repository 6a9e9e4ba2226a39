#pragma once
// A contact as every feature handles it: a contact of the company's CRM (type "CRM")
// or one kept by the service (type "Private" or "Shared", with structured phone
// entries and an address).

#include "core/json.h"
#include "core/time/date_time.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace models {
class Participant;
}

namespace entities {

// One phone entry of a service-kept contact.
struct NonCrmPhonesTypes {
  std::optional<QString> name;
  std::optional<QString> number;
  std::optional<QString> strippedNumber;
  std::optional<QString> e164number;
  std::optional<QString> nationalNumber;
  std::optional<qint64> dialCountryCode;

  static NonCrmPhonesTypes fromJson(const Json& json);
  // Present fields only.
  Json toJson() const;
  friend bool operator==(const NonCrmPhonesTypes&, const NonCrmPhonesTypes&) = default;
};

// The postal address of a service-kept contact.
struct NonCrmAddressType {
  std::optional<QString> address1;
  std::optional<QString> address2;
  std::optional<QString> city;
  std::optional<QString> zipCode;

  static NonCrmAddressType fromJson(const Json& json);
  Json toJson() const;
  friend bool operator==(const NonCrmAddressType&, const NonCrmAddressType&) = default;
};

struct Contact {
  QString id;
  std::optional<QString> firstName;  // "***" inside it marks a deleted contact
  std::optional<QString> lastName;
  std::optional<QString> entity;  // CRM entity type ("Contact", "Lead", ...)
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
  // Absent and empty differ: a contact read back from the database always has a list.
  std::optional<std::vector<std::optional<NonCrmPhonesTypes>>> phones;
  std::optional<QString> updatedOn;
  std::optional<QString> countryCode;
  std::optional<QString> type;  // "CRM", "Private" or "Shared"
  std::optional<QString> createdByUserId;
  std::optional<QString> updatedByUserId;
  std::optional<QString> createdOn;
  std::optional<QString> externalContactId;
  std::optional<QString> department;
  std::optional<NonCrmAddressType> address;
  std::optional<QString> company;
  std::optional<QString> instanceId;
  std::optional<QString> clientConnectorId;
  std::optional<QString> owner;
  std::optional<QString> createdByUserName;
  std::optional<QString> updatedByUserName;
  std::optional<QString> emailAddress;
  std::optional<QString> title;
  std::optional<QString> teamId;

  // Throws JsonTypeError for a value of the wrong kind. A missing "updatedAt" (or one
  // the AWS reader cannot read) becomes the time of reading; "phones" stays absent
  // when missing.
  static Contact fromJson(const Json& json);
  // A contact for the party of a call: entity "Contact", not default, the
  // participant's number as its only number and one "primary" phone entry.
  static Contact fromParticipant(const models::Participant& participant);

  // At most 34 keys: "id", "phoneNumbers", "emails" and "updatedAt" always, every
  // other key only when it has a value.
  Json toJson() const;
  Contact copyWith(const QStringList& newPhoneNumbers) const;

  bool isDeleted() const { return firstName && firstName->contains(QStringLiteral("***")); }
  bool isPrivate() const { return type == QStringLiteral("Private"); }
  bool isCRM() const { return type == QStringLiteral("CRM"); }

  friend bool operator==(const Contact&, const Contact&) = default;
};

// One of the signed-in user's own numbers, as the caller-id selector lists them.
struct PhoneNumber {
  QString id;
  QString number;
  QString routingType;
  core::DateTime createdAt;
  bool active = false;
  QString name;
  std::optional<QString> routingData;
  std::optional<QString> routingLocationName;
  std::optional<core::DateTime> updatedAt;
  std::optional<QString> ownershipType;

  friend bool operator==(const PhoneNumber&, const PhoneNumber&) = default;
};

}  // namespace entities
