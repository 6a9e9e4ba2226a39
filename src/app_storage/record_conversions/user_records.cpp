/*
 * Builds the stored record tree of the signed-in user from the auth entities. toRUser is the entry
 * point: it converts the nested parts with the smaller converters here, gathers them in one Fields
 * bundle and passes that to the RUser constructor with the identifying values. The settings,
 * permissions and product are mapped by their record classes' own fromEntity, and the helpers at
 * the top serve optional values and the product trace.
 */
#include "app_storage/record_conversions/user_records.h"

#include "loggers/app_logger.h"

namespace storage {

using namespace app_storage;

namespace {

// Applies f to a present value and keeps an absent one absent, so toRUser needs no check for each
// optional part. F is deduced, so the converter passed in must not be an overloaded name.
template <class T, class F>
auto convert(const std::optional<T>& v, F f) -> std::optional<decltype(f(*v))> {
  if (!v) return std::nullopt;
  return f(*v);
}

// A null means there is no international allowance, an empty array one without country codes. The
// overload below keeps the same distinction for the stored form, so the trace lines before and
// after conversion can be compared.
Json codesOf(const std::optional<entities::Allowance>& a) {
  if (!a || !a->international) return nullptr;
  Json out = Json::array();
  for (const QString& c : a->international->callingCountryCodes) out.push_back(c.toStdString());
  return out;
}

Json codesOf(const std::optional<RAllowance>& a) {
  if (!a) return nullptr;
  // The local copy keeps the allowance alive while the loop runs over its codes.
  const auto international = a->international();
  if (!international) return nullptr;
  Json out = Json::array();
  for (const QString& c : international->callingCountryCodes()) out.push_back(c.toStdString());
  return out;
}

Json texts(const QStringList& l) {
  Json out = Json::array();
  for (const QString& s : l) out.push_back(s.toStdString());
  return out;
}

}  // namespace

r_user::RPhoneNumber toRPhoneNumber(const auth::PhoneNumber& n) {
  // The braced list fills the optional fields by position. Its order must follow that of the
  // record's fields, since two values of the same type could be swapped without a compile error.
  return r_user::RPhoneNumber(n.id, n.active, n.number, n.routingType, n.createdAt,
                              {n.name, n.routingData, n.routingLocationName, n.updatedAt, n.ownershipType, n.carrier,
                               n.isSms, n.status, n.accountName, n.city, n.state, n.country});
}

RImage toRImage(const auth::Image& i) { return RImage(std::nullopt, i.url, i.caption); }

RSipCredentials toRSipCredentials(const auth::SipCredentials& c) { return RSipCredentials(c.username, c.password); }

RCredentials toRCredentials(const auth::Credentials& c) {
  // An absent url list reaches the record as a default OptionalTexts, so the two can no longer be
  // told apart afterwards.
  return RCredentials(c.username, c.password, c.deviceType, c.urls.value_or(auth::OptionalTexts{}));
}

r_user::RTeam toRTeam(const auth::Team& t) { return r_user::RTeam(t.id, t.typename_, t.name); }

// This and the permission converters below leave the mapping to the record class, so a new
// permission field is mapped in its fromEntity and needs no change here.
RUserPermissionSetting toRUserPermissionSetting(const auth::UserPermissionSetting& p) {
  return RUserPermissionSetting::fromEntity(p);
}

RUserPermissionVoicemail toRUserPermissionVoicemail(const auth::UserPermissionVoicemail& p) {
  return RUserPermissionVoicemail::fromEntity(p);
}

RUserPermissionVoicemailDrop toRUserPermissionVoicemailDrop(const auth::UserPermissionVoicemailDrop& p) {
  return RUserPermissionVoicemailDrop::fromEntity(p);
}

RUserPermissionForward toRUserPermissionForward(const auth::UserPermissionForward& p) {
  return RUserPermissionForward::fromEntity(p);
}

RUserPermissionAlwaysForward toRUserPermissionAlwaysForward(const auth::UserPermissionAlwaysForward& p) {
  return RUserPermissionAlwaysForward::fromEntity(p);
}

RUserPermissionCallPreferences toRUserPermissionCallPreferences(const auth::UserPermissionCallPreferences& p) {
  return RUserPermissionCallPreferences::fromEntity(p);
}

RUserSettings toRUserSettings(const auth::UserSettings& s) { return RUserSettings::fromEntity(s); }

RUser toRUser(const auth::User& u) {
  RUser::Fields f;
  f.updatedAt = u.updatedAt;
  f.companyName = u.companyName;
  f.jobTitle = u.jobTitle;
  f.department = u.department;
  f.timezone = u.timezone;
  f.emergencyAddress = u.emergencyAddress;
  f.emergencyPhoneNumber = u.emergencyPhoneNumber;
  f.image = convert(u.image, toRImage);
  f.defaultPhoneNumber = convert(u.defaultPhoneNumber, toRPhoneNumber);
  f.defaultOutboundCallerId = u.defaultOutboundCallerId;
  for (const auto& n : u.phoneNumbers) f.phoneNumbers.push_back(toRPhoneNumber(n));
  f.sipCredentials = convert(u.sipCredentials, toRSipCredentials);
  for (const auto& c : u.credentials) f.credentials.push_back(toRCredentials(c));
  f.userSettings = convert(u.userSettings, toRUserSettings);
  f.locationId = u.locationId;
  for (const auto& t : u.teams) f.teams.push_back(toRTeam(t));
  // An absent list leaves the field at its Fields default.
  if (u.supervisedTeamIds) f.supervisedTeamIds = *u.supervisedTeamIds;
  f.voicemail = convert(u.voicemail, toRUserPermissionVoicemail);
  f.customerId = u.customerId;
  f.status = u.status;
  f.presenceStatus = u.presenceStatus;
  f.productId = u.productId;
  f.productName = u.productName;
  if (u.product) {
    const entities::Product& p = *u.product;
    // The product is traced before and after its conversion, so a country code that fromEntity
    // drops shows up as a difference between the two sets of lines.
    app_logger::Log::d(QStringLiteral("User: Converting product to RProduct - id: ") + p.id +
                       QStringLiteral(", restrictionSet: ") + traceText(texts(p.restrictionSet)));
    app_logger::Log::d(QStringLiteral("User: Product callsAllowance international codes: ") +
                       traceText(codesOf(p.callsAllowance)));
    app_logger::Log::d(QStringLiteral("User: Product smsAllowance international codes: ") +
                       traceText(codesOf(p.smsAllowance)));
    // Kept in a local because the trace lines below read the converted record after it has been
    // copied into the fields.
    const RProduct product = RProduct::fromEntity(p);
    f.product = product;
    app_logger::Log::d(QStringLiteral("User: Converted product - RProduct: ") + traceText(product.toJson()));
    app_logger::Log::d(QStringLiteral("User: RProduct callsAllowance international codes: ") +
                       traceText(codesOf(product.callsAllowance())));
    app_logger::Log::d(QStringLiteral("User: RProduct smsAllowance international codes: ") +
                       traceText(codesOf(product.smsAllowance())));
  }
  return RUser(u.id, u.typename_, u.createdAt, u.firstName, u.lastName, u.email, u.role, u.extension, f);
}

}  // namespace storage
