#include "app_storage/realm_storage/users/models/r_product.h"

#include "app_storage/realm_storage/users/user_storage.h"
#include "entities/json_write.h"

namespace app_storage {

using object_db::ClassSchema;
using entities::json::put;
using K = ClassSchema::Kind;

namespace {
RProduct::Cache& cache() {
  static RProduct::Cache c;
  return c;
}
QStringList qlist(const std::vector<QString>& v) { return QStringList(v.begin(), v.end()); }
}  // namespace

const ClassSchema& RNationalAllowance::schema() {
  static const ClassSchema s(QStringLiteral("RNationalAllowance"), K::TopLevel,
                             {props::texts("phoneNumberPrefixes"), props::flag("isAllowanceUnlimited"), props::integer("allowanceValue")});
  return s;
}
RNationalAllowance::RNationalAllowance(const std::vector<QString>& prefixes, std::optional<bool> unlimited,
                                       std::optional<qint64> value)
    : Record(schema()) {
  setTexts(u"phoneNumberPrefixes", prefixes);
  object_.set(u"isAllowanceUnlimited", unlimited);
  object_.set(u"allowanceValue", value);
}
RNationalAllowance RNationalAllowance::fromEJson(const Json& j) {
  return RNationalAllowance(readEJson(schema(), j, UserStorage::findClass));
}
entities::NationalAllowance RNationalAllowance::toEntity() const {
  return {qlist(phoneNumberPrefixes()), isAllowanceUnlimited(), allowanceValue()};
}
Json RNationalAllowance::toJson() const { return toEntity().toJson(); }

const ClassSchema& RInternationalAllowance::schema() {
  static const ClassSchema s(QStringLiteral("RInternationalAllowance"), K::TopLevel,
                             {props::texts("callingCountryCodes"), props::flag("isAllowanceUnlimited"), props::integer("allowanceValue")});
  return s;
}
RInternationalAllowance::RInternationalAllowance(const std::vector<QString>& codes, std::optional<bool> unlimited,
                                                 std::optional<qint64> value)
    : Record(schema()) {
  setTexts(u"callingCountryCodes", codes);
  object_.set(u"isAllowanceUnlimited", unlimited);
  object_.set(u"allowanceValue", value);
}
RInternationalAllowance RInternationalAllowance::fromEJson(const Json& j) {
  return RInternationalAllowance(readEJson(schema(), j, UserStorage::findClass));
}
entities::InternationalAllowance RInternationalAllowance::toEntity() const {
  return {qlist(callingCountryCodes()), isAllowanceUnlimited(), allowanceValue()};
}
Json RInternationalAllowance::toJson() const { return toEntity().toJson(); }

const ClassSchema& RAllowance::schema() {
  static const ClassSchema s(QStringLiteral("RAllowance"), K::TopLevel,
                             {props::link("national", "RNationalAllowance"), props::link("international", "RInternationalAllowance")});
  return s;
}
RAllowance::RAllowance(const std::optional<RNationalAllowance>& national,
                       const std::optional<RInternationalAllowance>& international)
    : Record(schema()) {
  setLink(u"national", national);
  setLink(u"international", international);
}
RAllowance RAllowance::fromEJson(const Json& j) { return RAllowance(readEJson(schema(), j, UserStorage::findClass)); }
entities::Allowance RAllowance::toEntity() const {
  entities::Allowance a;
  if (auto n = national()) a.national = n->toEntity();
  if (auto i = international()) a.international = i->toEntity();
  return a;
}
Json RAllowance::toJson() const { return toEntity().toJson(); }

const ClassSchema& RProduct::schema() {
  static const ClassSchema s(QStringLiteral("RProduct"), K::TopLevel,
                             {props::key("id"), props::text("isoCountryCode"), props::text("countryName"), props::text("description"), props::text("type"),
                              props::text("name"), props::text("externalProductId"), props::texts("restrictionSet"),
                              props::link("smsAllowance", "RAllowance"), props::link("callsAllowance", "RAllowance")});
  return s;
}
RProduct::RProduct(const QString& id, const Fields& f) : Record(schema()) {
  object_.set(u"id", id);
  object_.set(u"isoCountryCode", f.isoCountryCode);
  object_.set(u"countryName", f.countryName);
  object_.set(u"description", f.description);
  object_.set(u"type", f.type);
  object_.set(u"name", f.name);
  object_.set(u"externalProductId", f.externalProductId);
  setTexts(u"restrictionSet", f.restrictionSet);
  setLink(u"smsAllowance", f.smsAllowance);
  setLink(u"callsAllowance", f.callsAllowance);
}
RProduct RProduct::fromEJson(const Json& j) { return RProduct(readEJson(schema(), j, UserStorage::findClass)); }

void RProduct::setCache(Cache c) { cache() = std::move(c); }

entities::Product RProduct::toEntity() const {
  if (cache()) {
    if (auto cached = cache()(id(), *this)) return *cached;
  }
  return convert();
}

entities::Product RProduct::convert() const {
  entities::Product p;
  p.id = id();
  p.isoCountryCode = isoCountryCode();
  p.countryName = countryName();
  p.description = description();
  p.type = type();
  p.name = name();
  p.externalProductId = externalProductId();
  p.restrictionSet = qlist(restrictionSet());
  if (auto a = smsAllowance()) p.smsAllowance = a->toEntity();
  if (auto a = callsAllowance()) p.callsAllowance = a->toEntity();
  return p;
}

Json RProduct::toJson() const { return convert().toJson(); }

}  // namespace app_storage
