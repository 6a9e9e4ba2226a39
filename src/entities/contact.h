#pragma once
// A contact as every feature handles it: a contact of the company's CRM (type "CRM")
// or one kept by the service (type "Private" or "Shared", with structured phone
// entries and an address).

#include "core/json.h"
#include "core/time/date_time.h"
#include "entities/declared_entity.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace models {
class Participant;
}

namespace entities {

// One phone entry of a service-kept contact; present fields only.
#define KQ_NON_CRM_PHONE_FIELDS(F)                \
  F(IF, std::optional<QString>, name)             \
  F(IF, std::optional<QString>, number)           \
  F(IF, std::optional<QString>, strippedNumber)   \
  F(IF, std::optional<QString>, e164number)       \
  F(IF, std::optional<QString>, nationalNumber)   \
  F(IF, std::optional<qint64>, dialCountryCode)
struct NonCrmPhonesTypes {
  KQ_ENTITY_VALUE(NonCrmPhonesTypes, KQ_NON_CRM_PHONE_FIELDS)
  static NonCrmPhonesTypes fromJson(const Json& json);
};

// The postal address of a service-kept contact.
#define KQ_NON_CRM_ADDRESS_FIELDS(F)       \
  F(IF, std::optional<QString>, address1) \
  F(IF, std::optional<QString>, address2) \
  F(IF, std::optional<QString>, city)     \
  F(IF, std::optional<QString>, zipCode)
struct NonCrmAddressType {
  KQ_ENTITY_VALUE(NonCrmAddressType, KQ_NON_CRM_ADDRESS_FIELDS)
  static NonCrmAddressType fromJson(const Json& json);
};

// At most 34 keys: "id", "phoneNumbers", "emails" and "updatedAt" always, every other
// key only when it has a value. The fields copied between the contact's forms are all
// but the number and e-mail lists, "updatedAt", the phones and the address.
#define KQ_CONTACT_FIELDS(F)                                                                  \
  F(ALWAYS, QString, id)                                                                      \
  F(IF, std::optional<QString>, firstName) /* "***" inside it marks a deleted contact */     \
  F(IF, std::optional<QString>, lastName)                                                     \
  F(IF, std::optional<QString>, entity) /* CRM entity type ("Contact", "Lead", ...) */        \
  F(IF, std::optional<bool>, defaultContact)                                                  \
  F(ALWAYS_OWN, QStringList, phoneNumbers)                                                    \
  F(ALWAYS_OWN, QStringList, emails)                                                          \
  F(IF, std::optional<QString>, companyName)                                                  \
  F(IF, std::optional<QString>, defaultSetByUserId)                                           \
  F(IF, std::optional<QString>, defaultSetByFullName)                                         \
  F(IF, std::optional<QString>, deeplinkUrl)                                                  \
  F(ALWAYS_OWN, std::optional<core::DateTime>, updatedAt)                                     \
  F(IF, std::optional<bool>, isInContactGroup)                                                \
  F(IF, std::optional<core::DateTime>, lastSyncDate)                                          \
  F(IF, std::optional<QString>, customerId)                                                   \
  /* Absent and empty differ: a contact read back from the database always has a list. */    \
  F(IF_OWN, std::optional<std::vector<std::optional<NonCrmPhonesTypes>>>, phones)             \
  F(IF, std::optional<QString>, updatedOn)                                                    \
  F(IF, std::optional<QString>, countryCode)                                                  \
  F(IF, std::optional<QString>, type) /* "CRM", "Private" or "Shared" */                      \
  F(IF, std::optional<QString>, createdByUserId)                                              \
  F(IF, std::optional<QString>, updatedByUserId)                                              \
  F(IF, std::optional<QString>, createdOn)                                                    \
  F(IF, std::optional<QString>, externalContactId)                                            \
  F(IF, std::optional<QString>, department)                                                   \
  F(IF_OWN, std::optional<NonCrmAddressType>, address)                                        \
  F(IF, std::optional<QString>, company)                                                      \
  F(IF, std::optional<QString>, instanceId)                                                   \
  F(IF, std::optional<QString>, clientConnectorId)                                            \
  F(IF, std::optional<QString>, owner)                                                        \
  F(IF, std::optional<QString>, createdByUserName)                                            \
  F(IF, std::optional<QString>, updatedByUserName)                                            \
  F(IF, std::optional<QString>, emailAddress)                                                 \
  F(IF, std::optional<QString>, title)                                                        \
  F(IF, std::optional<QString>, teamId)
struct Contact {
  KQ_ENTITY_MEMBERS(KQ_CONTACT_FIELDS)

  // Throws JsonTypeError for a value of the wrong kind. A missing "updatedAt" (or one
  // the AWS reader cannot read) becomes the time of reading; "phones" stays absent
  // when missing.
  static Contact fromJson(const Json& json);
  // A contact for the party of a call: entity "Contact", not default, the
  // participant's number as its only number and one "primary" phone entry.
  static Contact fromParticipant(const models::Participant& participant);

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
