#include "app_storage/realm_storage/record_schemas.h"

#include <map>

#include "app_storage/realm_storage/calls/call_storage/call_storage.h"
#include "app_storage/realm_storage/calls/queue_call_storage/queue_call_storage.h"
#include "app_storage/realm_storage/campaigns/campaign_storage.h"
#include "app_storage/realm_storage/company/company_storage.h"
#include "app_storage/realm_storage/contacts/contact_storage.h"
#include "app_storage/realm_storage/notes/note_storage.h"
#include "app_storage/realm_storage/teammates/teammate_storage.h"
#include "app_storage/realm_storage/teams/team_storage.h"
#include "app_storage/realm_storage/users/user_storage.h"
#include "app_storage/realm_storage/voicemails/voicemail_storage.h"

namespace app_storage {

using object_db::ClassSchema;
using object_db::Property;
using K = ClassSchema::Kind;

namespace {
Property text(const char* n) { return Property::text(QString::fromLatin1(n)).asOptional(); }
Property requiredText(const char* n) { return Property::text(QString::fromLatin1(n)); }
Property flag(const char* n) { return Property::boolean(QString::fromLatin1(n)).asOptional(); }
Property integer(const char* n) { return Property::integer(QString::fromLatin1(n)).asOptional(); }
Property time(const char* n) { return Property::timestamp(QString::fromLatin1(n)).asOptional(); }
Property texts(const char* n) { return Property::textList(QString::fromLatin1(n)); }
Property link(const char* n, const char* t) { return Property::link(QString::fromLatin1(n), QString::fromLatin1(t)); }
Property links(const char* n, const char* t) { return Property::linkList(QString::fromLatin1(n), QString::fromLatin1(t)); }
Property key(const char* n) { return Property::text(QString::fromLatin1(n)).asPrimaryKey(); }
Property optionalKey(const char* n) { return Property::text(QString::fromLatin1(n)).asPrimaryKey().asOptional(); }

// Classes whose properties only their owner's records reach.
const ClassSchema& keyless(const char* name, std::vector<Property> props = {}) {
  static std::map<QString, std::unique_ptr<ClassSchema>> made;
  auto& slot = made[QString::fromLatin1(name)];
  if (!slot) slot = std::make_unique<ClassSchema>(QString::fromLatin1(name), K::TopLevel, std::move(props));
  return *slot;
}
}  // namespace

namespace schemas {

const ClassSchema& rContact() {
  static const ClassSchema s(
      QStringLiteral("RContact"), K::TopLevel,
      {key("id"), text("firstName"), text("lastName"), text("entity"), flag("defaultContact"), texts("phoneNumbers"),
       texts("emails"), text("companyName"), text("defaultSetByUserId"), text("defaultSetByFullName"),
       text("deeplinkUrl"), time("updatedAt"), flag("isInContactGroup"), time("lastSyncDate"), text("customerId"),
       links("phones", "RNonCrmPhonesTypes"), text("updatedOn"), text("countryCode"), text("type"),
       text("createdByUserId"), text("updatedByUserId"), text("createdOn"), text("externalContactId"),
       text("department"), link("address", "RNonCrmAddressType"), text("company"), text("instanceId"),
       text("clientConnectorId"), text("owner"), text("createdByUserName"), text("updatedByUserName"),
       text("emailAddress"), text("title"), text("teamId")});
  return s;
}
const ClassSchema& rNonCrmPhonesTypes() {
  return keyless("RNonCrmPhonesTypes", {text("name"), text("number"), text("strippedNumber"), text("e164number"),
                                        text("nationalNumber"), integer("dialCountryCode")});
}
const ClassSchema& rNonCrmAddressType() {
  return keyless("RNonCrmAddressType", {text("address1"), text("address2"), text("city"), text("zipCode")});
}

const ClassSchema& rCall() {
  static const ClassSchema s(QStringLiteral("RCall"), K::TopLevel,
                             {optionalKey("callId"), text("direction"), text("status"), time("createdAt"),
                              integer("duration"), text("fromNumber"), text("toNumber")});
  return s;
}
const ClassSchema& rQueueCall() {
  static const ClassSchema s(QStringLiteral("RQueueCall"), K::TopLevel,
                             {optionalKey("createdAtId"), link("voicemailData", "RVoicemailData")});
  return s;
}

const ClassSchema& rTeammatePhoneNumber() {
  static const ClassSchema s(
      QStringLiteral("RPhoneNumber"), K::Embedded,
      {requiredText("id"), requiredText("number"), requiredText("routingType"),
       Property::timestamp(QStringLiteral("createdAt")),
       Property::boolean(QStringLiteral("active")).withDefault(true), text("name"), text("routingData"),
       text("routingLocationName"), time("updatedAt"), text("ownershipType"), text("carrier"), flag("isSms"),
       text("status"), text("accountName"), text("city"), text("state"), text("country")});
  return s;
}
const ClassSchema& rTeammate() {
  static const ClassSchema s(
      QStringLiteral("RTeammate"), K::TopLevel,
      {key("id"), text("firstName").asIndexed(), text("lastName").asIndexed(), flag("active"), text("email"),
       text("role"), text("status"), text("extension").asIndexed(), text("timezone"), text("emergencyAddress"),
       text("emergencyPhoneNumber"), text("imageUrl"), link("defaultPhoneNumber", "RPhoneNumber"),
       links("phoneNumbers", "RPhoneNumber"), text("presence"), text("presenceStatus"), time("createdAt"),
       time("updatedAt"), texts("teamIds"), texts("supervisedTeamIds")});
  return s;
}

const ClassSchema& rVoicemail() {
  static const ClassSchema s(QStringLiteral("RVoicemail"), K::TopLevel, {key("id")});
  return s;
}
const ClassSchema& rNote() {
  static const ClassSchema s(QStringLiteral("RNote"), K::TopLevel, {optionalKey("sessionId")});
  return s;
}
const ClassSchema& rTeam() {
  static const ClassSchema s(QStringLiteral("RTeam"), K::TopLevel, {key("id"), text("name")});
  return s;
}
const ClassSchema& rCampaign() {
  static const ClassSchema s(QStringLiteral("RCampaign"), K::TopLevel, {optionalKey("campaignId"), text("name")});
  return s;
}
const ClassSchema& rUserPhoneNumbers() {
  static const ClassSchema s(QStringLiteral("RUserPhoneNumbers"), K::TopLevel,
                             {key("userId"), links("phoneNumbers", "RPhoneNumber")});
  return s;
}

}  // namespace schemas

using namespace schemas;

object_db::SchemaList ContactStorage::classes() { return {&rContact(), &rNonCrmPhonesTypes(), &rNonCrmAddressType()}; }

object_db::SchemaList UserStorage::phoneNumberClasses() {
  static const ClassSchema phone(QStringLiteral("RPhoneNumber"), K::TopLevel,
                                 {key("id"), requiredText("number"), requiredText("routingType"),
                                  Property::timestamp(QStringLiteral("createdAt")),
                                  Property::boolean(QStringLiteral("active")).withDefault(true), text("name")});
  return {&rUserPhoneNumbers(), &phone};
}

object_db::SchemaList CallStorage::classes() { return {&rCall()}; }
object_db::SchemaList QueueCallStorage::classes() { return {&rQueueCall(), &keyless("RVoicemailData")}; }
object_db::SchemaList TeammateStorage::classes() { return {&rTeammate(), &rTeammatePhoneNumber()}; }
object_db::SchemaList VoicemailStorage::classes() { return {&rVoicemail(), &keyless("RContactMapping")}; }
object_db::SchemaList NoteStorage::classes() { return {&rNote()}; }
object_db::SchemaList TeamStorage::classes() { return {&rTeam()}; }
object_db::SchemaList CampaignStorage::classes() { return {&rCampaign()}; }

}  // namespace app_storage
