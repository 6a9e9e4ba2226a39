/*
 * Builds the stored record tree of the signed-in user from the auth entities and writes the
 * records as JSON. RUser::fromEntity converts the linked parts into a set of fields first, then
 * hands that set to the constructor together with the required values. A user's product is traced
 * on both sides of that step, so a difference between entity and record shows in the log. The
 * settings are the exception in the user's JSON, since their own record decides their form.
 */
#include "app_storage/realm_storage/users/models/r_user.h"

#include "app_storage/realm_storage/users/user_storage.h"
#include "loggers/app_logger.h"

namespace app_storage {

namespace {

// The international codes of an allowance, as the product trace lines give them.
Json codesOf(const std::optional<entities::Allowance>& a) {
  // A missing allowance and one without an international part both give null, which the trace line
  // writes as the word null.
  if (!a || !a->international) return nullptr;
  return entities::json::texts(a->international->callingCountryCodes);
}
// Goes back to the entity first, so both overloads treat missing parts alike and the traces before
// and after the conversion can be compared directly.
Json codesOf(const std::optional<RAllowance>& a) { return codesOf(declared::entityOf(a)); }

}  // namespace

// --- RImage

KQ_DEFINE_DECLARED_RECORD(RImage, KQ_R_IMAGE_FIELDS, UserStorage::findClass, "id")
RImage::RImage(std::optional<qint64> id, const QString& url, const Fields& f) : Record(schema()) {
  // Null for a picture made by fromEntity, which passes no id.
  object_.set(u"id", id);
  object_.set(u"url", url);
  KQ_FIELD_SETS(KQ_R_IMAGE_FIELDS)
}
Json RImage::toJson() const { return toEntity().toJson(); }

// --- r_user::RPhoneNumber and r_user::RTeam

namespace r_user {

KQ_DEFINE_DECLARED_RECORD(RPhoneNumber, KQ_R_USER_PHONE_NUMBER_FIELDS, UserStorage::findClass)
RPhoneNumber::RPhoneNumber(const QString& id, bool active, const QString& number, const QString& routingType,
                           const core::DateTime& createdAt, const Fields& f)
    : Record(schema()) {
  // These five values are parameters without defaults, so a number cannot be built without them;
  // the rest comes in Fields, which may be left out.
  object_.set(u"id", id);
  object_.set(u"active", active);
  object_.set(u"number", number);
  object_.set(u"routingType", routingType);
  object_.set(u"createdAt", createdAt);
  KQ_FIELD_SETS(KQ_R_USER_PHONE_NUMBER_FIELDS)
}
Json RPhoneNumber::toJson() const { return toEntity().toJson(); }

KQ_DEFINE_DECLARED_RECORD(RTeam, KQ_R_USER_TEAM_FIELDS, UserStorage::findClass)
RTeam::RTeam(const QString& id, const QString& typename_, const QString& name) : Record(schema()) {
  object_.set(u"id", id);
  // The stored name is plain typename; the C++ names need the trailing underscore because typename
  // is a keyword.
  object_.set(u"typename", typename_);
  object_.set(u"name", name);
}
Json RTeam::toJson() const { return toEntity().toJson(); }

}  // namespace r_user

// --- the credentials

KQ_DEFINE_DECLARED_RECORD(RSipCredentials, KQ_R_SIP_CREDENTIALS_FIELDS, UserStorage::findClass)
RSipCredentials::RSipCredentials(const QString& username, const QString& password) : Record(schema()) {
  object_.set(u"username", username);
  object_.set(u"password", password);
}
Json RSipCredentials::toJson() const { return toEntity().toJson(); }

// The username is an optional text here and not the key it is in RSipCredentials, so it may be
// missing or occur in more than one set.
KQ_DEFINE_DECLARED_RECORD(RCredentials, KQ_R_CREDENTIALS_FIELDS, UserStorage::findClass, "username")
RCredentials::RCredentials(const Fields& f) : Record(schema()) { KQ_FIELD_SETS(KQ_R_CREDENTIALS_FIELDS) }
Json RCredentials::toJson() const { return toEntity().toJson(); }

// --- RUser

KQ_DEFINE_DECLARED_RECORD(RUser, KQ_R_USER_FIELDS, UserStorage::findClass)

RUser::RUser(const QString& id, const QString& typename_, const core::DateTime& createdAt, const QString& firstName,
             const QString& lastName, const QString& email, const QString& role, const QString& extension,
             const Fields& f)
    : Record(schema()) {
  object_.set(u"id", id);
  object_.set(u"typename", typename_);
  object_.set(u"createdAt", createdAt);
  object_.set(u"firstName", firstName);
  object_.set(u"lastName", lastName);
  object_.set(u"email", email);
  object_.set(u"role", role);
  object_.set(u"extension", extension);
  KQ_FIELD_SETS(KQ_R_USER_FIELDS)
}

RUser RUser::fromEntity(const auth::User& u) {
  using app_logger::Log;
  // Only the product is traced, never the whole user, whose credentials hold passwords. Without a
  // product, neither this block nor the one after the conversion writes a line.
  if (u.product) {
    const entities::Product& p = *u.product;
    Log::d(QStringLiteral("User: Converting product to RProduct - id: ") + p.id + QStringLiteral(", restrictionSet: ") +
           traceText(entities::json::texts(p.restrictionSet)));
    Log::d(QStringLiteral("User: Product callsAllowance international codes: ") + traceText(codesOf(p.callsAllowance)));
    Log::d(QStringLiteral("User: Product smsAllowance international codes: ") + traceText(codesOf(p.smsAllowance)));
  }
  // Converted once and kept: the traces below read the same product record that the constructor
  // then receives.
  const Fields f = fieldsFrom(u);
  if (const auto& product = f.product) {
    // RProduct::toJson does not ask the product cache, so this line shows the new record and not a
    // product cached under the same id.
    Log::d(QStringLiteral("User: Converted product - RProduct: ") + traceText(product->toJson()));
    Log::d(QStringLiteral("User: RProduct callsAllowance international codes: ") +
           traceText(codesOf(product->callsAllowance())));
    Log::d(QStringLiteral("User: RProduct smsAllowance international codes: ") +
           traceText(codesOf(product->smsAllowance())));
  }
  return RUser(u.id, u.typename_, u.createdAt, u.firstName, u.lastName, u.email, u.role, u.extension, f);
}

Json RUser::toJson() const {
  // The entity's JSON is the base, and its settings entry is then overwritten. A user without
  // stored settings keeps whatever the entity wrote there.
  Json o = toEntity().toJson();
  // The settings as their record writes them (without the two AI switches).
  if (const auto s = userSettings()) o["userSettings"] = s->toJson();
  return o;
}

}  // namespace app_storage
