#include "app_storage/realm_storage/users/models/r_user.h"

#include "app_storage/realm_storage/users/user_storage.h"
#include "entities/json_write.h"

namespace app_storage {

using object_db::ClassSchema;
using object_db::Property;
using entities::json::put;
using entities::json::putIf;
using K = ClassSchema::Kind;

namespace {
template <class R>
void putPart(Json& o, const char* key, const std::optional<R>& r) {
  if (r) put(o, key, r->toJson());
}
template <class R>
Json array(const std::vector<R>& list) {
  Json out = Json::array();
  for (const auto& r : list) out.push_back(r.toJson());
  return out;
}
Json optionalTextArray(const std::vector<std::optional<QString>>& list) {
  Json out = Json::array();
  for (const auto& s : list) out.push_back(s ? Json(s->toStdString()) : Json());
  return out;
}
Json iso(const core::DateTime& t) { return t.toIso8601String().toStdString(); }
// The stored passwords: sealed under the file's key, absent when it is missing.
Property passwordProperty(bool optional) {
  Property p = Property::text(QStringLiteral("password")).asEncrypted();
  if (optional) p.asOptional();
  return p;
}
}  // namespace

// --- RImage

const ClassSchema& RImage::schema() {
  static const ClassSchema s(QStringLiteral("RImage"), K::TopLevel,
                             {props::integer("id"), props::requiredText("url"), props::text("caption")});
  return s;
}
RImage::RImage(std::optional<qint64> id, const QString& url, std::optional<QString> caption) : Record(schema()) {
  object_.set(u"id", id);
  object_.set(u"url", url);
  object_.set(u"caption", caption);
}
RImage RImage::fromEJson(const Json& j) { return RImage(readEJson(schema(), j, UserStorage::findClass, {"id"})); }
auth::Image RImage::toEntity() const { return {url(), caption()}; }
Json RImage::toJson() const { return toEntity().toJson(); }

// --- r_user::RPhoneNumber

namespace r_user {

const ClassSchema& RPhoneNumber::schema() {
  static const ClassSchema s(
      QStringLiteral("RPhoneNumber"), K::TopLevel,
      {props::key("id"), Property::boolean(QStringLiteral("active")).withDefault(true), props::text("name"), props::requiredText("number"),
       props::requiredText("routingType"), props::text("routingData"), props::text("routingLocationName"), props::requiredTime("createdAt"),
       props::time("updatedAt"), props::text("ownershipType"), props::text("carrier"), props::flag("isSms"), props::text("status"), props::text("accountName"),
       props::text("city"), props::text("state"), props::text("country")});
  return s;
}
RPhoneNumber::RPhoneNumber(const QString& id, bool active, const QString& number, const QString& routingType,
                           const core::DateTime& createdAt, const Fields& f)
    : Record(schema()) {
  object_.set(u"id", id);
  object_.set(u"active", active);
  object_.set(u"name", f.name);
  object_.set(u"number", number);
  object_.set(u"routingType", routingType);
  object_.set(u"routingData", f.routingData);
  object_.set(u"routingLocationName", f.routingLocationName);
  object_.set(u"createdAt", createdAt);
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
  return RPhoneNumber(readEJson(schema(), j, UserStorage::findClass));
}
auth::PhoneNumber RPhoneNumber::toEntity() const {
  return {id(),        object_.boolean(u"active").value_or(true), name(), number(), routingType(), routingData(),
          routingLocationName(), createdAt(), updatedAt(), ownershipType(), carrier(), isSms(), status(),
          accountName(), city(), state(), country()};
}
Json RPhoneNumber::toJson() const { return toEntity().toJson(); }

// --- r_user::RTeam

const ClassSchema& RTeam::schema() {
  static const ClassSchema s(QStringLiteral("RTeam"), K::TopLevel,
                             {props::key("id"), props::requiredText("typename"), props::requiredText("name")});
  return s;
}
RTeam::RTeam(const QString& id, const QString& typename_, const QString& name) : Record(schema()) {
  object_.set(u"id", id);
  object_.set(u"typename", typename_);
  object_.set(u"name", name);
}
RTeam RTeam::fromEJson(const Json& j) { return RTeam(readEJson(schema(), j, UserStorage::findClass)); }
auth::Team RTeam::toEntity() const { return {typename_(), id(), name()}; }
Json RTeam::toJson() const { return toEntity().toJson(); }

}  // namespace r_user

// --- RSipCredentials

const ClassSchema& RSipCredentials::schema() {
  static const ClassSchema s(QStringLiteral("RSipCredentials"), K::TopLevel, {props::key("username"), passwordProperty(false)});
  return s;
}
RSipCredentials::RSipCredentials(const QString& username, const QString& password) : Record(schema()) {
  object_.set(u"username", username);
  object_.set(u"password", password);
}
RSipCredentials RSipCredentials::fromEJson(const Json& j) {
  return RSipCredentials(readEJson(schema(), j, UserStorage::findClass));
}
auth::SipCredentials RSipCredentials::toEntity() const { return {username(), password()}; }
Json RSipCredentials::toJson() const { return toEntity().toJson(); }

// --- RCredentials

const ClassSchema& RCredentials::schema() {
  static const ClassSchema s(QStringLiteral("RCredentials"), K::TopLevel,
                             {props::text("username"), passwordProperty(true), props::text("deviceType"), props::optionalTexts("urls")});
  return s;
}
RCredentials::RCredentials(std::optional<QString> username, std::optional<QString> password,
                           std::optional<QString> deviceType, const std::vector<std::optional<QString>>& urls)
    : Record(schema()) {
  object_.set(u"username", username);
  object_.set(u"password", password);
  object_.set(u"deviceType", deviceType);
  setOptionalTexts(u"urls", urls);
}
RCredentials RCredentials::fromEJson(const Json& j) {
  return RCredentials(readEJson(schema(), j, UserStorage::findClass, {"username"}));
}
auth::Credentials RCredentials::toEntity() const { return {username(), password(), deviceType(), urls()}; }
Json RCredentials::toJson() const {
  Json o = Json::object();
  putIf(o, "username", username());
  putIf(o, "password", password());
  putIf(o, "deviceType", deviceType());
  put(o, "urls", optionalTextArray(urls()));
  return o;
}

// --- RUser

const ClassSchema& RUser::schema() {
  static const ClassSchema s(
      QStringLiteral("RUser"), K::TopLevel,
      {props::key("id"),
       props::requiredText("typename"),
       props::requiredTime("createdAt"),
       props::time("updatedAt"),
       props::requiredText("firstName"),
       props::requiredText("lastName"),
       props::requiredText("email"),
       props::requiredText("role"),
       props::requiredText("extension"),
       props::text("companyName"),
       props::text("jobTitle"),
       props::text("department"),
       props::text("timezone"),
       props::text("emergencyAddress"),
       props::text("emergencyPhoneNumber"),
       props::link("image", "RImage"),
       props::link("defaultPhoneNumber", "RPhoneNumber"),
       props::text("defaultOutboundCallerId"),
       props::links("phoneNumbers", "RPhoneNumber"),
       props::link("sipCredentials", "RSipCredentials"),
       props::links("credentials", "RCredentials"),
       props::link("userSettings", "RUserSettings"),
       props::text("locationId"),
       props::links("teams", "RTeam"),
       props::optionalTexts("supervisedTeamIds"),
       props::link("voicemail", "RUserPermissionVoicemail"),
       props::text("customerId"),
       props::text("status"),
       props::text("presenceStatus"),
       props::text("productId"),
       props::text("productName"),
       props::link("product", "RProduct")});
  return s;
}

RUser::RUser(const QString& id, const QString& typename_, const core::DateTime& createdAt, const QString& firstName,
             const QString& lastName, const QString& email, const QString& role, const QString& extension,
             const Fields& f)
    : Record(schema()) {
  object_.set(u"id", id);
  object_.set(u"typename", typename_);
  object_.set(u"createdAt", createdAt);
  object_.set(u"updatedAt", f.updatedAt);
  object_.set(u"firstName", firstName);
  object_.set(u"lastName", lastName);
  object_.set(u"email", email);
  object_.set(u"role", role);
  object_.set(u"extension", extension);
  object_.set(u"companyName", f.companyName);
  object_.set(u"jobTitle", f.jobTitle);
  object_.set(u"department", f.department);
  object_.set(u"timezone", f.timezone);
  object_.set(u"emergencyAddress", f.emergencyAddress);
  object_.set(u"emergencyPhoneNumber", f.emergencyPhoneNumber);
  setLink(u"image", f.image);
  setLink(u"defaultPhoneNumber", f.defaultPhoneNumber);
  object_.set(u"defaultOutboundCallerId", f.defaultOutboundCallerId);
  setList(u"phoneNumbers", f.phoneNumbers);
  setLink(u"sipCredentials", f.sipCredentials);
  setList(u"credentials", f.credentials);
  setLink(u"userSettings", f.userSettings);
  object_.set(u"locationId", f.locationId);
  setList(u"teams", f.teams);
  setOptionalTexts(u"supervisedTeamIds", f.supervisedTeamIds);
  setLink(u"voicemail", f.voicemail);
  object_.set(u"customerId", f.customerId);
  object_.set(u"status", f.status);
  object_.set(u"presenceStatus", f.presenceStatus);
  object_.set(u"productId", f.productId);
  object_.set(u"productName", f.productName);
  setLink(u"product", f.product);
}

RUser RUser::fromEJson(const Json& j) { return RUser(readEJson(schema(), j, UserStorage::findClass)); }

auth::User RUser::toEntity() const {
  auth::User u;
  u.typename_ = typename_();
  u.id = id();
  u.createdAt = createdAt();
  u.updatedAt = updatedAt();
  u.firstName = firstName();
  u.lastName = lastName();
  u.email = email();
  u.role = role();
  u.extension = extension();
  u.companyName = companyName();
  u.jobTitle = jobTitle();
  u.department = department();
  u.timezone = timezone();
  u.emergencyAddress = emergencyAddress();
  u.emergencyPhoneNumber = emergencyPhoneNumber();
  if (auto r = image()) u.image = r->toEntity();
  if (auto r = defaultPhoneNumber()) u.defaultPhoneNumber = r->toEntity();
  u.defaultOutboundCallerId = defaultOutboundCallerId();
  for (const auto& r : phoneNumbers()) u.phoneNumbers.push_back(r.toEntity());
  if (auto r = sipCredentials()) u.sipCredentials = r->toEntity();
  for (const auto& r : credentials()) u.credentials.push_back(r.toEntity());
  if (auto r = userSettings()) u.userSettings = r->toEntity();
  u.locationId = locationId();
  for (const auto& r : teams()) u.teams.push_back(r.toEntity());
  u.supervisedTeamIds = supervisedTeamIds();
  if (auto r = voicemail()) u.voicemail = r->toEntity();
  u.customerId = customerId();
  u.status = status();
  u.presenceStatus = presenceStatus();
  u.productId = productId();
  u.productName = productName();
  if (auto r = product()) u.product = r->toEntity();
  return u;
}

Json RUser::toJson() const {
  Json o = Json::object();
  put(o, "__typename", typename_().toStdString());
  put(o, "id", id().toStdString());
  put(o, "firstName", firstName().toStdString());
  put(o, "lastName", lastName().toStdString());
  put(o, "email", email().toStdString());
  put(o, "role", role().toStdString());
  put(o, "extension", extension().toStdString());
  putIf(o, "companyName", companyName());
  putIf(o, "jobTitle", jobTitle());
  putIf(o, "department", department());
  putIf(o, "timezone", timezone());
  putIf(o, "emergencyAddress", emergencyAddress());
  putIf(o, "emergencyPhoneNumber", emergencyPhoneNumber());
  putPart(o, "image", image());
  putPart(o, "defaultPhoneNumber", defaultPhoneNumber());
  putIf(o, "defaultOutboundCallerId", defaultOutboundCallerId());
  put(o, "phoneNumbers", array(phoneNumbers()));
  put(o, "createdAt", iso(createdAt()));
  const auto updated = updatedAt();
  put(o, "updatedAt", updated ? iso(*updated) : Json());
  putPart(o, "sipCredentials", sipCredentials());
  put(o, "credentials", array(credentials()));
  putPart(o, "userSettings", userSettings());
  putIf(o, "locationId", locationId());
  put(o, "teams", array(teams()));
  put(o, "supervisedTeamIds", optionalTextArray(supervisedTeamIds()));
  putPart(o, "voicemail", voicemail());
  putIf(o, "productId", productId());
  putIf(o, "productName", productName());
  putPart(o, "product", product());
  return o;
}

}  // namespace app_storage
