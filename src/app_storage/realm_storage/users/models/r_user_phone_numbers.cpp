#include "app_storage/realm_storage/users/models/r_user_phone_numbers.h"

#include "app_storage/realm_storage/users/user_storage.h"

namespace app_storage {

using object_db::ClassSchema;
using K = ClassSchema::Kind;

namespace r_user_phone_numbers {

namespace {
template <class E>
QString nameOf(E e) {
  const auto n = graphql::enumName(e);
  return QString::fromUtf8(n.data(), qsizetype(n.size()));
}
template <class E>
std::optional<E> memberNamed(const QString& text) {
  const auto& names = graphql::EnumInfo<E>::names;
  const std::string t = text.toStdString();
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == t) return static_cast<E>(i);
  return std::nullopt;
}
}  // namespace

const ClassSchema& RPhoneNumber::schema() {
  using namespace props;
  static const ClassSchema s(
      QStringLiteral("RPhoneNumber"), K::TopLevel,
      {key("id"), requiredText("number"), requiredText("routingType"), requiredTime("createdAt"),
       object_db::Property::boolean(QStringLiteral("active")).withDefault(true), props::text("name"),
       props::text("routingData"), props::text("routingLocationName"), time("updatedAt"),
       props::text("ownershipType")});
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
}

RPhoneNumber RPhoneNumber::fromEJson(const Json& j) {
  return RPhoneNumber(readEJson(schema(), j, UserStorage::findPhoneNumberClass));
}

RPhoneNumber RPhoneNumber::fromGraphql(const graphql::PhoneNumber& n) {
  Fields f;
  f.active = n.active;
  f.name = n.name;
  f.routingLocationName = n.routingLocationName;
  f.updatedAt = n.updatedAt;
  if (n.ownershipType) f.ownershipType = nameOf(*n.ownershipType);
  return RPhoneNumber(n.id, n.number, nameOf(n.routingType), n.createdAt, f);
}

graphql::PhoneNumber RPhoneNumber::toSchemaPhoneNumber() const {
  graphql::PhoneNumber n{};
  n.id = id();
  n.active = active();
  n.name = name();
  n.number = number();
  n.routingType = memberNamed<graphql::PhoneNumberRoutingType>(routingType())
                      .value_or(graphql::PhoneNumberRoutingType::NOT_ROUTED);
  n.routingData = routingData();
  n.routingLocationName = routingLocationName();
  n.createdAt = createdAt();
  n.updatedAt = updatedAt();
  if (const auto o = ownershipType()) n.ownershipType = memberNamed<graphql::PhoneNumberOwnershipType>(*o);
  return n;
}

}  // namespace r_user_phone_numbers

const ClassSchema& RUserPhoneNumbers::schema() {
  static const ClassSchema s(QStringLiteral("RUserPhoneNumbers"), K::TopLevel,
                             {props::key("userId"), props::links("phoneNumbers", "RPhoneNumber")});
  return s;
}

RUserPhoneNumbers::RUserPhoneNumbers(const QString& userId, const std::vector<r_user_phone_numbers::RPhoneNumber>& numbers)
    : Record(schema()) {
  object_.set(u"userId", userId);
  setList(u"phoneNumbers", numbers);
}

RUserPhoneNumbers RUserPhoneNumbers::fromEJson(const Json& j) {
  return RUserPhoneNumbers(readEJson(schema(), j, UserStorage::findPhoneNumberClass));
}

}  // namespace app_storage
