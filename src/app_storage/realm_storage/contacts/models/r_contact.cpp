/*
 * Expands the declared field lists into the schemas, Extended JSON readers, constructors and JSON
 * forms of a contact and its parts.
 */
#include "app_storage/realm_storage/contacts/models/r_contact.h"

#include "app_storage/realm_storage/contacts/contact_storage.h"

namespace app_storage {

KQ_DEFINE_DECLARED_RECORD(RNonCrmPhonesTypes, KQ_R_NON_CRM_PHONES_TYPES_FIELDS, ContactStorage::findClass)
RNonCrmPhonesTypes::RNonCrmPhonesTypes(const Fields& f) : Record(schema()) {
  KQ_FIELD_SETS(KQ_R_NON_CRM_PHONES_TYPES_FIELDS)
}
Json RNonCrmPhonesTypes::toJson() const {
  Json o = Json::object();
  KQ_FIELD_JSON(KQ_R_NON_CRM_PHONES_TYPES_FIELDS)
  return o;
}

KQ_DEFINE_DECLARED_RECORD(RNonCrmAddressType, KQ_R_NON_CRM_ADDRESS_TYPE_FIELDS, ContactStorage::findClass)
RNonCrmAddressType::RNonCrmAddressType(const Fields& f) : Record(schema()) { KQ_FIELD_SETS(KQ_R_NON_CRM_ADDRESS_TYPE_FIELDS) }
Json RNonCrmAddressType::toJson() const {
  Json o = Json::object();
  KQ_FIELD_JSON(KQ_R_NON_CRM_ADDRESS_TYPE_FIELDS)
  return o;
}

KQ_DEFINE_DECLARED_RECORD(RContact, KQ_R_CONTACT_FIELDS, ContactStorage::findClass)

RContact::RContact(const QString& id, const Fields& f) : Record(schema()) {
  // KQ_FIELD_SETS expands to nothing for a KEY_P row, so the key has to be set here.
  object_.set(u"id", id);
  KQ_FIELD_SETS(KQ_R_CONTACT_FIELDS)
}

Json RContact::toJson() const {
  Json o = Json::object();
  // An absent time is written as null, which updatedAt keeps; the lastSyncDate key is taken out
  // again.
  KQ_FIELD_JSON(KQ_R_CONTACT_FIELDS)
  if (!lastSyncDate()) o.erase("lastSyncDate");
  return o;
}

// Goes through the JSON form, so a change to toJson also reaches the entity.
entities::Contact RContact::toContact() const { return entities::Contact::fromJson(toJson()); }

}  // namespace app_storage
