/*
 * Keeps a user's own phone numbers as records, listed under the user's id, and converts single
 * numbers from and to the GraphQL type. Routing and ownership types are stored as member names,
 * not as positions: nameOf writes the name, and memberNamed looks it up again on the way back.
 */
#include "app_storage/realm_storage/users/models/r_user_phone_numbers.h"

#include "app_storage/realm_storage/users/user_storage.h"

namespace app_storage {

namespace r_user_phone_numbers {

namespace {
template <class E>
QString nameOf(E e) {
  const auto n = graphql::enumName(e);
  return QString::fromUtf8(n.data(), qsizetype(n.size()));
}
// Finds the name's position and casts it to the member, so the names must stand in the enum's
// order with values counting from 0: a match at index 2 gives the member with value 2. The
// comparison is exact, case included, and an unknown text gives none.
template <class E>
std::optional<E> memberNamed(const QString& text) {
  const auto& names = graphql::EnumInfo<E>::names;
  const std::string t = text.toStdString();
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == t) return static_cast<E>(i);
  return std::nullopt;
}
}  // namespace

// Looked up through findPhoneNumberClass, as is RUserPhoneNumbers below, while
// r_user::RPhoneNumber uses findClass; the two classes called RPhoneNumber are thus found in
// separate lookups.
KQ_DEFINE_DECLARED_RECORD(RPhoneNumber, KQ_R_OWN_PHONE_NUMBER_FIELDS, UserStorage::findPhoneNumberClass)

RPhoneNumber::RPhoneNumber(const QString& id, const QString& number, const QString& routingType,
                           const core::DateTime& createdAt, const Fields& f, bool active)
    : Record(schema()) {
  // The macro gets only the field list, so the constructor's parameters must keep the names of the
  // fields they fill.
  KQ_FIELD_PARAM_SETS(KQ_R_OWN_PHONE_NUMBER_FIELDS)
  KQ_FIELD_SETS(KQ_R_OWN_PHONE_NUMBER_FIELDS)
}

Json RPhoneNumber::toJson() const {
  Json o = Json::object();
  KQ_FIELD_JSON(KQ_R_OWN_PHONE_NUMBER_FIELDS)
  return o;
}

RPhoneNumber RPhoneNumber::fromGraphql(const graphql::PhoneNumber& n) {
  Fields f;
  f.name = n.name;
  f.routingLocationName = n.routingLocationName;
  f.updatedAt = n.updatedAt;
  // An absent ownership type stays unset, because nameOf needs an actual member.
  if (n.ownershipType) f.ownershipType = nameOf(*n.ownershipType);
  return RPhoneNumber(n.id, n.number, nameOf(n.routingType), n.createdAt, f, n.active);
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
  // Ownership is optional, so an unknown name becomes none here, without a fallback member like
  // the one for the routing type.
  if (const auto o = ownershipType()) n.ownershipType = memberNamed<graphql::PhoneNumberOwnershipType>(*o);
  return n;
}

}  // namespace r_user_phone_numbers

KQ_DEFINE_DECLARED_RECORD(RUserPhoneNumbers, KQ_R_USER_PHONE_NUMBERS_FIELDS, UserStorage::findPhoneNumberClass)

RUserPhoneNumbers::RUserPhoneNumbers(const QString& userId, const std::vector<r_user_phone_numbers::RPhoneNumber>& numbers)
    : Record(schema()) {
  object_.set(u"userId", userId);
  setList(u"phoneNumbers", numbers);
}

Json RUserPhoneNumbers::toJson() const {
  Json o = Json::object();
  KQ_FIELD_JSON(KQ_R_USER_PHONE_NUMBERS_FIELDS)
  return o;
}

}  // namespace app_storage
