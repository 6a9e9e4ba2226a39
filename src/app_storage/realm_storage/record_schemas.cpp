/*
 * Builds the class schemas for several storage domains and gathers them into the lists that
 * describe their files. Each schema is a function-local static: the first call builds it, later
 * calls return the same object, and its address stays valid in the lists. Links name their target
 * class by text, so a list holding a class with links also holds the target.
 */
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
// text, flag and time give properties that may be null. A required boolean or timestamp is written
// out with Property:: in the schemas below.
Property text(const char* n) { return Property::text(QString::fromLatin1(n)).asOptional(); }
Property requiredText(const char* n) { return Property::text(QString::fromLatin1(n)); }
Property flag(const char* n) { return Property::boolean(QString::fromLatin1(n)).asOptional(); }
Property time(const char* n) { return Property::timestamp(QString::fromLatin1(n)).asOptional(); }
Property texts(const char* n) { return Property::textList(QString::fromLatin1(n)); }
Property link(const char* n, const char* t) { return Property::link(QString::fromLatin1(n), QString::fromLatin1(t)); }
Property links(const char* n, const char* t) { return Property::linkList(QString::fromLatin1(n), QString::fromLatin1(t)); }
Property key(const char* n) { return Property::text(QString::fromLatin1(n)).asPrimaryKey(); }
// Allows null as the key value, which key does not.
Property optionalKey(const char* n) { return Property::text(QString::fromLatin1(n)).asPrimaryKey().asOptional(); }

}  // namespace

namespace schemas {

// The phone number as a part of a colleague: the kind is Embedded, so id is a plain required text
// and not a primary key. The user's numbers use another schema of the same name, built in
// phoneNumberClasses.
const ClassSchema& rTeammatePhoneNumber() {
  // active is declared with true as its default, so a number that says nothing about it counts as
  // active.
  static const ClassSchema s(
      QStringLiteral("RPhoneNumber"), K::Embedded,
      {requiredText("id"), requiredText("number"), requiredText("routingType"),
       Property::timestamp(QStringLiteral("createdAt")),
       Property::boolean(QStringLiteral("active")).withDefault(true), text("name"), text("routingData"),
       text("routingLocationName"), time("updatedAt"), text("ownershipType"), text("carrier"), flag("isSms"),
       text("status"), text("accountName"), text("city"), text("state"), text("country")});
  return s;
}
// The names and the extension are indexed, which speeds lookups by them at the cost of extra work
// on writes. Both defaultPhoneNumber and phoneNumbers point to "RPhoneNumber", which must match
// the name given in rTeammatePhoneNumber.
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

const ClassSchema& rNote() {
  static const ClassSchema s(QStringLiteral("RNote"), K::TopLevel, {optionalKey("sessionId")});
  return s;
}
const ClassSchema& rTeam() {
  static const ClassSchema s(QStringLiteral("RTeam"), K::TopLevel, {key("id"), text("name")});
  return s;
}
// Unlike a team's id, campaignId is a key that may be null.
const ClassSchema& rCampaign() {
  static const ClassSchema s(QStringLiteral("RCampaign"), K::TopLevel, {optionalKey("campaignId"), text("name")});
  return s;
}
// One object per user, keyed by userId, with the numbers held as a list of links.
const ClassSchema& rUserPhoneNumbers() {
  static const ClassSchema s(QStringLiteral("RUserPhoneNumbers"), K::TopLevel,
                             {key("userId"), links("phoneNumbers", "RPhoneNumber")});
  return s;
}

}  // namespace schemas

using namespace schemas;


object_db::SchemaList UserStorage::phoneNumberClasses() {
  // Here RPhoneNumber is a top-level class with id as its primary key. It shares its name with the
  // embedded one, so the two must not meet in one class list, where a link by name could mean
  // either. It is static because its address leaves the function.
  static const ClassSchema phone(QStringLiteral("RPhoneNumber"), K::TopLevel,
                                 {key("id"), requiredText("number"), requiredText("routingType"),
                                  Property::timestamp(QStringLiteral("createdAt")),
                                  Property::boolean(QStringLiteral("active")).withDefault(true), text("name")});
  return {&rUserPhoneNumbers(), &phone};
}

// The embedded class is listed too, since RTeammate links to it by name.
object_db::SchemaList TeammateStorage::classes() { return {&rTeammate(), &rTeammatePhoneNumber()}; }
object_db::SchemaList NoteStorage::classes() { return {&rNote()}; }
object_db::SchemaList TeamStorage::classes() { return {&rTeam()}; }
object_db::SchemaList CampaignStorage::classes() { return {&rCampaign()}; }

}  // namespace app_storage
