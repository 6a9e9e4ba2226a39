/*
 * Gives the user and its parts their hashes and JSON forms, and builds the user's full name. The
 * hashes start from the same props() tuples that equality compares, so a field added to props()
 * counts in both. The JSON writers name their fields one by one and do not follow props(), so a
 * new field has to be added there separately. User nests the JSON of its numbers, credentials,
 * teams and other parts in its own.
 */
#include "entities/auth/user.h"

#include "entities/json_write.h"
#include "entities/value_hash.h"

namespace auth {

using entities::hashing::combine;
using entities::hashing::tupleHash;
using entities::hashing::valueHash;
using entities::json::put;
using entities::json::putIf;
using entities::json::putPart;
using entities::json::forms;
using entities::json::optionalTexts;

std::size_t PhoneNumber::hash() const { return tupleHash(props()); }
std::size_t Image::hash() const { return tupleHash(props()); }
std::size_t Team::hash() const { return tupleHash(props()); }
std::size_t Credentials::hash() const { return tupleHash(props()); }
std::size_t SipCredentials::hash() const { return tupleHash(props()); }

// Splits the tuple into 31 ordinary fields and the product. The number of names must equal the
// number of elements in props(), or this no longer compiles, and product must stay last to land in
// product_.
std::size_t User::hash() const {
  // The product has no hash of its own; its JSON form holds every field it compares.
  auto [a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w, x, y, z, aa, bb, cc, dd, ee, product_] =
      props();
  // std::tie gathers references, so the fields are hashed in place without copying lists or
  // strings.
  std::size_t seed = tupleHash(std::tie(a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w, x, y, z,
                                        aa, bb, cc, dd, ee));
  // A user without a product mixes in 0 in place of the product's hash.
  combine(seed, product_ ? valueHash(product_->toJson()) : 0);
  return seed;
}

// Trimming covers a missing part: an empty first name with "Lee" gives "Lee", and two empty names
// give an empty string. Blanks inside the result stay.
QString User::fullName() const { return (firstName + u' ' + lastName).trimmed(); }

Json PhoneNumber::toJson() const {
  Json o = Json::object();
  put(o, "id", id.toStdString());
  put(o, "active", active);
  putIf(o, "name", name);
  put(o, "number", number.toStdString());
  put(o, "routingType", routingType.toStdString());
  putIf(o, "routingData", routingData);
  putIf(o, "routingLocationName", routingLocationName);
  put(o, "createdAt", entities::json::time(createdAt));
  // Without an update time the key is left out here, whereas User::toJson writes it as null.
  if (updatedAt) put(o, "updatedAt", entities::json::time(*updatedAt));
  putIf(o, "ownershipType", ownershipType);
  putIf(o, "carrier", carrier);
  putIf(o, "isSms", isSms);
  putIf(o, "status", status);
  putIf(o, "accountName", accountName);
  putIf(o, "city", city);
  putIf(o, "state", state);
  putIf(o, "country", country);
  return o;
}

Json Image::toJson() const {
  Json o = Json::object();
  put(o, "url", url.toStdString());
  putIf(o, "caption", caption);
  return o;
}

Json Team::toJson() const {
  Json o = Json::object();
  put(o, "__typename", typename_.toStdString());
  put(o, "id", id.toStdString());
  put(o, "name", name.toStdString());
  return o;
}

Json Credentials::toJson() const {
  Json o = Json::object();
  putIf(o, "username", username);
  putIf(o, "password", password);
  putIf(o, "deviceType", deviceType);
  // An absent list leaves the key out; a list that is present but empty still writes it.
  if (urls) put(o, "urls", optionalTexts(*urls));
  return o;
}

Json SipCredentials::toJson() const {
  Json o = Json::object();
  put(o, "username", username.toStdString());
  put(o, "password", password.toStdString());
  return o;
}

// The result is not a full picture of equality: two users that differ only in presenceStatus are
// unequal but give the same JSON.
Json User::toJson() const {
  Json o = Json::object();
  put(o, "__typename", typename_.toStdString());
  put(o, "id", id.toStdString());
  put(o, "firstName", firstName.toStdString());
  put(o, "lastName", lastName.toStdString());
  put(o, "email", email.toStdString());
  put(o, "role", role.toStdString());
  put(o, "extension", extension.toStdString());
  putIf(o, "companyName", companyName);
  putIf(o, "jobTitle", jobTitle);
  putIf(o, "department", department);
  putIf(o, "timezone", timezone);
  putIf(o, "emergencyAddress", emergencyAddress);
  putIf(o, "emergencyPhoneNumber", emergencyPhoneNumber);
  putPart(o, "image", image);
  putPart(o, "defaultPhoneNumber", defaultPhoneNumber);
  putIf(o, "defaultOutboundCallerId", defaultOutboundCallerId);
  // The lists of numbers, credentials and teams are not optional, so their keys are written even
  // when the lists are empty.
  put(o, "phoneNumbers", forms(phoneNumbers));
  put(o, "createdAt", entities::json::time(createdAt));
  put(o, "updatedAt", updatedAt ? entities::json::time(*updatedAt) : Json());
  putPart(o, "sipCredentials", sipCredentials);
  put(o, "credentials", forms(credentials));
  putPart(o, "userSettings", userSettings);
  putIf(o, "locationId", locationId);
  put(o, "teams", forms(teams));
  // Tells an unknown set of teams, which has no key, from a known but empty one.
  if (supervisedTeamIds) put(o, "supervisedTeamIds", optionalTexts(*supervisedTeamIds));
  putPart(o, "voicemail", voicemail);
  putIf(o, "productName", productName);
  putIf(o, "productId", productId);
  putPart(o, "product", product);
  return o;
}

}  // namespace auth
