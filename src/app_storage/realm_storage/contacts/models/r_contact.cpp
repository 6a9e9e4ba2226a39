#include "app_storage/realm_storage/contacts/models/r_contact.h"

#include "app_storage/realm_storage/contacts/contact_storage.h"
#include "entities/json_write.h"

namespace app_storage {

using object_db::ClassSchema;
using entities::json::put;
using entities::json::putIf;
using K = ClassSchema::Kind;

namespace {
Json textArray(const std::vector<QString>& list) {
  Json out = Json::array();
  for (const QString& s : list) out.push_back(s.toStdString());
  return out;
}
Json iso(const core::DateTime& t) { return t.toIso8601String().toStdString(); }
}  // namespace

const ClassSchema& RNonCrmPhonesTypes::schema() {
  static const ClassSchema s(QStringLiteral("RNonCrmPhonesTypes"), K::TopLevel,
                             {props::text("name"), props::text("number"), props::text("strippedNumber"),
                              props::text("e164number"), props::text("nationalNumber"), props::integer("dialCountryCode")});
  return s;
}
RNonCrmPhonesTypes::RNonCrmPhonesTypes(const Fields& f) : Record(schema()) {
  object_.set(u"name", f.name);
  object_.set(u"number", f.number);
  object_.set(u"strippedNumber", f.strippedNumber);
  object_.set(u"e164number", f.e164number);
  object_.set(u"nationalNumber", f.nationalNumber);
  object_.set(u"dialCountryCode", f.dialCountryCode);
}
RNonCrmPhonesTypes RNonCrmPhonesTypes::fromEJson(const Json& j) {
  return RNonCrmPhonesTypes(readEJson(schema(), j, ContactStorage::findClass));
}
Json RNonCrmPhonesTypes::toJson() const {
  Json o = Json::object();
  putIf(o, "name", name());
  putIf(o, "number", number());
  putIf(o, "strippedNumber", strippedNumber());
  putIf(o, "e164number", e164number());
  putIf(o, "nationalNumber", nationalNumber());
  putIf(o, "dialCountryCode", dialCountryCode());
  return o;
}

const ClassSchema& RNonCrmAddressType::schema() {
  static const ClassSchema s(QStringLiteral("RNonCrmAddressType"), K::TopLevel,
                             {props::text("address1"), props::text("address2"), props::text("city"), props::text("zipCode")});
  return s;
}
RNonCrmAddressType::RNonCrmAddressType(const Fields& f) : Record(schema()) {
  object_.set(u"address1", f.address1);
  object_.set(u"address2", f.address2);
  object_.set(u"city", f.city);
  object_.set(u"zipCode", f.zipCode);
}
RNonCrmAddressType RNonCrmAddressType::fromEJson(const Json& j) {
  return RNonCrmAddressType(readEJson(schema(), j, ContactStorage::findClass));
}
Json RNonCrmAddressType::toJson() const {
  Json o = Json::object();
  putIf(o, "address1", address1());
  putIf(o, "address2", address2());
  putIf(o, "city", city());
  putIf(o, "zipCode", zipCode());
  return o;
}

const ClassSchema& RContact::schema() {
  using namespace props;
  static const ClassSchema s(
      QStringLiteral("RContact"), K::TopLevel,
      {key("id"), props::text("firstName"), props::text("lastName"), props::text("entity"), flag("defaultContact"),
       texts("phoneNumbers"), texts("emails"), props::text("companyName"), props::text("defaultSetByUserId"),
       props::text("defaultSetByFullName"), props::text("deeplinkUrl"), time("updatedAt"), flag("isInContactGroup"),
       time("lastSyncDate"), props::text("customerId"), links("phones", "RNonCrmPhonesTypes"), props::text("updatedOn"),
       props::text("countryCode"), props::text("type"), props::text("createdByUserId"), props::text("updatedByUserId"),
       props::text("createdOn"), props::text("externalContactId"), props::text("department"),
       link("address", "RNonCrmAddressType"), props::text("company"), props::text("instanceId"),
       props::text("clientConnectorId"), props::text("owner"), props::text("createdByUserName"),
       props::text("updatedByUserName"), props::text("emailAddress"), props::text("title"), props::text("teamId")});
  return s;
}

RContact::RContact(const QString& id, const Fields& f) : Record(schema()) {
  object_.set(u"id", id);
  object_.set(u"firstName", f.firstName);
  object_.set(u"lastName", f.lastName);
  object_.set(u"entity", f.entity);
  object_.set(u"defaultContact", f.defaultContact);
  setTexts(u"phoneNumbers", f.phoneNumbers);
  setTexts(u"emails", f.emails);
  object_.set(u"companyName", f.companyName);
  object_.set(u"defaultSetByUserId", f.defaultSetByUserId);
  object_.set(u"defaultSetByFullName", f.defaultSetByFullName);
  object_.set(u"deeplinkUrl", f.deeplinkUrl);
  object_.set(u"updatedAt", f.updatedAt);
  object_.set(u"isInContactGroup", f.isInContactGroup);
  object_.set(u"lastSyncDate", f.lastSyncDate);
  object_.set(u"customerId", f.customerId);
  setList(u"phones", f.phones);
  object_.set(u"updatedOn", f.updatedOn);
  object_.set(u"countryCode", f.countryCode);
  object_.set(u"type", f.type);
  object_.set(u"createdByUserId", f.createdByUserId);
  object_.set(u"updatedByUserId", f.updatedByUserId);
  object_.set(u"createdOn", f.createdOn);
  object_.set(u"externalContactId", f.externalContactId);
  object_.set(u"department", f.department);
  setLink(u"address", f.address);
  object_.set(u"company", f.company);
  object_.set(u"instanceId", f.instanceId);
  object_.set(u"clientConnectorId", f.clientConnectorId);
  object_.set(u"owner", f.owner);
  object_.set(u"createdByUserName", f.createdByUserName);
  object_.set(u"updatedByUserName", f.updatedByUserName);
  object_.set(u"emailAddress", f.emailAddress);
  object_.set(u"title", f.title);
  object_.set(u"teamId", f.teamId);
}

RContact RContact::fromEJson(const Json& j) { return RContact(readEJson(schema(), j, ContactStorage::findClass)); }

Json RContact::toJson() const {
  Json o = Json::object();
  put(o, "id", id().toStdString());
  putIf(o, "firstName", firstName());
  putIf(o, "lastName", lastName());
  putIf(o, "entity", entity());
  putIf(o, "defaultContact", defaultContact());
  put(o, "phoneNumbers", textArray(phoneNumbers()));
  put(o, "emails", textArray(emails()));
  putIf(o, "companyName", companyName());
  putIf(o, "defaultSetByUserId", defaultSetByUserId());
  putIf(o, "defaultSetByFullName", defaultSetByFullName());
  putIf(o, "deeplinkUrl", deeplinkUrl());
  const auto updated = updatedAt();
  put(o, "updatedAt", updated ? iso(*updated) : Json());
  putIf(o, "isInContactGroup", isInContactGroup());
  if (const auto sync = lastSyncDate()) put(o, "lastSyncDate", iso(*sync));
  putIf(o, "customerId", customerId());
  Json phoneList = Json::array();
  for (const auto& p : phones()) phoneList.push_back(p.toJson());
  put(o, "phones", phoneList);
  putIf(o, "updatedOn", updatedOn());
  putIf(o, "countryCode", countryCode());
  putIf(o, "type", type());
  putIf(o, "createdByUserId", createdByUserId());
  putIf(o, "updatedByUserId", updatedByUserId());
  putIf(o, "createdOn", createdOn());
  putIf(o, "externalContactId", externalContactId());
  putIf(o, "department", department());
  if (const auto a = address()) put(o, "address", a->toJson());
  putIf(o, "company", company());
  putIf(o, "instanceId", instanceId());
  putIf(o, "clientConnectorId", clientConnectorId());
  putIf(o, "owner", owner());
  putIf(o, "createdByUserName", createdByUserName());
  putIf(o, "updatedByUserName", updatedByUserName());
  putIf(o, "emailAddress", emailAddress());
  putIf(o, "title", title());
  putIf(o, "teamId", teamId());
  return o;
}

entities::Contact RContact::toContact() const { return entities::Contact::fromJson(toJson()); }

}  // namespace app_storage
