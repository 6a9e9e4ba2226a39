#include "app_storage/realm_storage/teammates/models/r_teammate.h"

#include "app_storage/realm_storage/teammates/teammate_storage.h"

namespace app_storage {

using object_db::ClassSchema;
using object_db::Property;
using K = ClassSchema::Kind;

namespace r_teammate {

const ClassSchema& RPhoneNumber::schema() {
  using namespace props;
  static const ClassSchema s(
      QStringLiteral("RPhoneNumber"), K::Embedded,
      {requiredText("id"), requiredText("number"), requiredText("routingType"), requiredTime("createdAt"),
       Property::boolean(QStringLiteral("active")).withDefault(true), props::text("name"), props::text("routingData"),
       props::text("routingLocationName"), time("updatedAt"), props::text("ownershipType"), props::text("carrier"),
       flag("isSms"), props::text("status"), props::text("accountName"), props::text("city"), props::text("state"),
       props::text("country")});
  return s;
}

RPhoneNumber::RPhoneNumber(const QString& id, const QString& number, const QString& routingType,
                           const core::DateTime& createdAt, const Fields& f)
    : Record(schema()) {
  object_.set(u"id", id);
  object_.set(u"number", number);
  object_.set(u"routingType", routingType);
  object_.set(u"createdAt", createdAt);
  object_.set(u"active", f.active.value_or(true));
  object_.set(u"name", f.name);
  object_.set(u"routingData", f.routingData);
  object_.set(u"routingLocationName", f.routingLocationName);
  object_.set(u"updatedAt", f.updatedAt);
  object_.set(u"ownershipType", f.ownershipType);
  object_.set(u"carrier", f.carrier);
  object_.set(u"isSms", f.isSms);
  object_.set(u"status", f.status);
  object_.set(u"accountName", f.accountName);
  object_.set(u"city", f.city);
  object_.set(u"state", f.state);
  object_.set(u"country", f.country);
}

RPhoneNumber RPhoneNumber::fromEJson(const Json& j) {
  return RPhoneNumber(readEJson(schema(), j, TeammateStorage::findClass));
}

entities::TeammatePhoneNumber RPhoneNumber::toEntity() const {
  entities::TeammatePhoneNumber n;
  n.id = id();
  n.active = active();
  n.name = name();
  n.number = number();
  n.routingType = routingType();
  n.routingData = routingData();
  n.routingLocationName = routingLocationName();
  n.createdAt = createdAt();
  n.updatedAt = updatedAt();
  return n;
}

}  // namespace r_teammate

const ClassSchema& RTeammate::schema() {
  using namespace props;
  static const ClassSchema s(
      QStringLiteral("RTeammate"), K::TopLevel,
      {key("id"), props::text("firstName").asIndexed(), props::text("lastName").asIndexed(), flag("active"),
       props::text("email"), props::text("role"), props::text("status"), props::text("extension").asIndexed(),
       props::text("timezone"), props::text("emergencyAddress"), props::text("emergencyPhoneNumber"),
       props::text("imageUrl"), link("defaultPhoneNumber", "RPhoneNumber"), links("phoneNumbers", "RPhoneNumber"),
       props::text("presence"), props::text("presenceStatus"), time("createdAt"), time("updatedAt"), texts("teamIds"),
       texts("supervisedTeamIds")});
  return s;
}

RTeammate::RTeammate(const QString& id, const Fields& f) : Record(schema()) {
  object_.set(u"id", id);
  object_.set(u"firstName", f.firstName);
  object_.set(u"lastName", f.lastName);
  object_.set(u"active", f.active);
  object_.set(u"email", f.email);
  object_.set(u"role", f.role);
  object_.set(u"status", f.status);
  object_.set(u"extension", f.extension);
  object_.set(u"timezone", f.timezone);
  object_.set(u"emergencyAddress", f.emergencyAddress);
  object_.set(u"emergencyPhoneNumber", f.emergencyPhoneNumber);
  object_.set(u"imageUrl", f.imageUrl);
  object_.set(u"presence", f.presence);
  object_.set(u"presenceStatus", f.presenceStatus);
  object_.set(u"createdAt", f.createdAt);
  object_.set(u"updatedAt", f.updatedAt);
}

RTeammate RTeammate::fromEJson(const Json& j) { return RTeammate(readEJson(schema(), j, TeammateStorage::findClass)); }

QString mapPresenceStatusFromString(const std::optional<QString>& stored) {
  if (!stored) return QStringLiteral("NONE");
  const QString upper = stored->toUpper();
  for (const char* known : {"AVAILABLE", "BUSY", "OFFLINE"})
    if (upper == QLatin1String(known)) return upper;
  return QStringLiteral("NONE");
}

entities::Teammate RTeammate::toTeammate() const {
  entities::Teammate t;
  t.id = id();
  t.firstName = firstName();
  t.lastName = lastName();
  t.email = email();
  t.role = role();
  t.extension = extension();
  t.timezone = timezone();
  t.emergencyAddress = emergencyAddress();
  t.emergencyPhoneNumber = emergencyPhoneNumber();
  t.imageUrl = imageUrl();
  if (const auto d = defaultPhoneNumber()) t.defaultPhoneNumber = d->toEntity();
  t.phoneNumbers.emplace();
  for (const auto& n : phoneNumbers()) t.phoneNumbers->push_back(n.toEntity());
  if (const auto p = presence()) t.presence = Json(p->toStdString());
  t.createdAt = createdAt();
  t.updatedAt = updatedAt();
  const auto teams = teamIds();
  t.teamIds = QStringList(teams.begin(), teams.end());
  const auto supervised = supervisedTeamIds();
  t.supervisedTeamIds = QStringList(supervised.begin(), supervised.end());
  t.presenceStatus = *entities::presenceStatusNamed(mapPresenceStatusFromString(presenceStatus()));
  return t;
}

}  // namespace app_storage
