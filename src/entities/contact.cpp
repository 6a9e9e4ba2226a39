/*
 * Builds contacts from JSON or from a call participant, and writes them back out from the field
 * lists. Reading is strict about the shape of nested values, yet tolerant where a contact is still
 * usable: a missing id becomes the empty text and a missing update time becomes the current time.
 * Both ways of building a contact therefore leave updatedAt set.
 */
#include "entities/contact.h"

#include "entities/json_read.h"
#include "entities/json_write.h"
#include "models/participant.h"
#include "utils/aws_scalars.h"

namespace entities {

namespace {

namespace r = json_read;

}  // namespace

NonCrmPhonesTypes NonCrmPhonesTypes::fromJson(const Json& j) {
  // Values are matched to the members by position, in the order of KQ_NON_CRM_PHONE_FIELDS. The
  // first five are all texts, so a changed row order there would misplace them without a compile
  // error.
  return {r::text(j, "name"),           r::text(j, "number"),         r::text(j, "strippedNumber"),
          r::text(j, "e164number"),     r::text(j, "nationalNumber"), r::integer(j, "dialCountryCode")};
}

KQ_ENTITY_TO_JSON(NonCrmPhonesTypes, KQ_NON_CRM_PHONE_FIELDS)

NonCrmAddressType NonCrmAddressType::fromJson(const Json& j) {
  // Also positional: four texts in the order of KQ_NON_CRM_ADDRESS_FIELDS.
  return {r::text(j, "address1"), r::text(j, "address2"), r::text(j, "city"), r::text(j, "zipCode")};
}

KQ_ENTITY_TO_JSON(NonCrmAddressType, KQ_NON_CRM_ADDRESS_FIELDS)

Contact Contact::fromJson(const Json& j) {
  Contact c;
  c.id = r::text(j, "id").value_or(QString());
  c.firstName = r::text(j, "firstName");
  c.lastName = r::text(j, "lastName");
  c.entity = r::text(j, "entity");
  c.defaultContact = r::flag(j, "defaultContact");
  c.phoneNumbers = r::textList(j, "phoneNumbers");
  c.emails = r::textList(j, "emails");
  c.companyName = r::text(j, "companyName");
  c.defaultSetByUserId = r::text(j, "defaultSetByUserId");
  c.defaultSetByFullName = r::text(j, "defaultSetByFullName");
  c.deeplinkUrl = r::text(j, "deeplinkUrl");
  const Json* updated = r::find(j, "updatedAt");
  c.updatedAt = updated ? utils::awsDateTimeFromJson(*updated) : std::nullopt;
  // Reading the same JSON twice can give two different times when it has no usable "updatedAt", so
  // the value does not prove when the contact was changed.
  if (!c.updatedAt) c.updatedAt = core::DateTime::now();
  c.isInContactGroup = r::flag(j, "isInContactGroup");
  if (const Json* sync = r::find(j, "lastSyncDate")) {
    // Stricter than updatedAt: a value that is not text is refused, and there is no fall back to
    // the current time.
    if (!sync->is_string()) r::wrongKind("lastSyncDate", "text", *sync);
    c.lastSyncDate = utils::awsDateTimeFromJson(*sync);
  }
  c.customerId = r::text(j, "customerId");
  if (const Json* phones = r::find(j, "phones")) {
    if (!phones->is_array()) r::wrongKind("phones", "a list", *phones);
    // Created before the loop so that an empty list stays a present, empty list, distinct from a
    // missing "phones" key.
    c.phones.emplace();
    for (const Json& e : *phones) {
      // A null entry keeps its place as an unset element: a null followed by one object gives two
      // elements, the first empty. Code that walks phones must check each element. Any other entry
      // that is not an object, such as 5, is refused.
      if (e.is_null()) {
        c.phones->emplace_back(std::nullopt);
      } else {
        if (!e.is_object()) r::wrongKind("phones", "a list of objects", e);
        c.phones->emplace_back(NonCrmPhonesTypes::fromJson(e));
      }
    }
  }
  c.updatedOn = r::text(j, "updatedOn");
  c.countryCode = r::text(j, "countryCode");
  c.type = r::text(j, "type");
  c.createdByUserId = r::text(j, "createdByUserId");
  c.updatedByUserId = r::text(j, "updatedByUserId");
  c.createdOn = r::text(j, "createdOn");
  c.externalContactId = r::text(j, "externalContactId");
  c.department = r::text(j, "department");
  if (const Json* address = r::find(j, "address")) {
    if (!address->is_object()) r::wrongKind("address", "an object", *address);
    c.address = NonCrmAddressType::fromJson(*address);
  }
  c.company = r::text(j, "company");
  c.instanceId = r::text(j, "instanceId");
  c.clientConnectorId = r::text(j, "clientConnectorId");
  c.owner = r::text(j, "owner");
  c.createdByUserName = r::text(j, "createdByUserName");
  c.updatedByUserName = r::text(j, "updatedByUserName");
  c.emailAddress = r::text(j, "emailAddress");
  c.title = r::text(j, "title");
  c.teamId = r::text(j, "teamId");
  return c;
}

Contact Contact::fromParticipant(const models::Participant& p) {
  Contact c;
  c.id = p.id.value_or(QString());
  c.firstName = p.firstName;
  c.lastName = p.lastName;
  c.entity = QStringLiteral("Contact");
  // Set to false explicitly, since the flag can also be unset.
  c.defaultContact = false;
  c.updatedAt = core::DateTime::now();
  // The number goes into both phone fields: "100" gives phoneNumbers with "100" and one entry in
  // phones named "primary". It is stored as e164number just as it came, without conversion. With
  // no number, neither field is filled in.
  if (!p.number.isEmpty()) {
    c.phoneNumbers = {p.number};
    NonCrmPhonesTypes primary;
    primary.name = QStringLiteral("primary");
    primary.number = p.number;
    primary.e164number = p.number;
    c.phones = std::vector<std::optional<NonCrmPhonesTypes>>{primary};
  }
  return c;
}

KQ_ENTITY_TO_JSON(Contact, KQ_CONTACT_FIELDS)

Contact Contact::copyWith(const QStringList& newPhoneNumbers) const {
  // Replaces phoneNumbers alone. phones and updatedAt keep their old values, so after copying a
  // contact with "100" to the list "200", phones still holds "100".
  Contact c = *this;
  c.phoneNumbers = newPhoneNumbers;
  return c;
}

}  // namespace entities
