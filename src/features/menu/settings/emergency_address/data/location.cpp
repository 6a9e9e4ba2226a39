/*
 * Converts emergency locations, their postal addresses and looked-up places between JSON and value
 * types. Reading has two grades: a location and its address throw when a required text is missing,
 * while a place takes what it can and leaves the rest unset. A location hands its address part on
 * to the address reader and judges its type last. A looked-up place becomes an address through a
 * mapping of its own, which rewrites the country code and the postal code on the way.
 */
#include "features/menu/settings/emergency_address/data/location.h"

#include "utils/phone_number_formatter.h"

#include <stdexcept>

namespace emergency {

namespace {

// A missing key, a null and a value of another kind all give none. A text of length zero counts as
// present, so reqText accepts it too.
std::optional<QString> optText(const Json& o, const char* key) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

QString reqText(const Json& o, const char* key) {
  std::optional<QString> t = optText(o, key);
  if (!t) throw std::runtime_error(std::string("Location: missing text \"") + key + "\"");
  return *t;
}

// A text that does not parse gives none, as a missing one does, so a bad timestamp does not fail
// the whole location.
std::optional<core::DateTime> optTime(const Json& o, const char* key) {
  std::optional<QString> t = optText(o, key);
  return t ? core::DateTime::tryParse(*t) : std::nullopt;
}

Json text(const QString& s) { return s.toStdString(); }

}  // namespace

Place Place::fromJson(const Json& j) {
  Place p;
  if (!j.is_object()) return p;
  p.label = optText(j, "Label");
  p.subRegion = optText(j, "SubRegion");
  p.region = optText(j, "Region");
  p.country = optText(j, "Country");
  p.postalCode = optText(j, "PostalCode");
  p.addressNumber = optText(j, "AddressNumber");
  p.municipality = optText(j, "Municipality");
  p.street = optText(j, "Street");
  if (const auto it = j.find("Categories"); it != j.end() && it->is_array()) {
    QStringList list;
    for (const Json& c : *it)
      if (c.is_string()) list << QString::fromStdString(c.get<std::string>());
    // The list is set even when no text was found in the array: an empty array gives an empty
    // list, no array gives none, and the two compare unequal.
    p.categories = list;
  }
  p.subMunicipality = optText(j, "SubMunicipality");
  return p;
}

LocationAddress LocationAddress::fromJson(const Json& j) {
  if (!j.is_object()) throw std::runtime_error("Location: addressData is not an object");
  return LocationAddress{reqText(j, "address1"), optText(j, "address2"), reqText(j, "city"),
                         reqText(j, "state"),    reqText(j, "country"),  reqText(j, "postalCode")};
}

Json LocationAddress::toJson() const {
  Json o = Json::object();
  o["address1"] = text(address1);
  if (address2) o["address2"] = text(*address2);
  o["city"] = text(city);
  o["state"] = text(state);
  o["country"] = text(country);
  o["postalCode"] = text(postalCode);
  return o;
}

LocationAddress LocationAddress::fromPlace(const Place& p) {
  LocationAddress a;
  a.address1 = p.addressNumber.value_or(QString()) + QLatin1Char(' ') + p.street.value_or(QString());
  a.city = p.municipality.value_or(QString());
  a.state = p.region.value_or(QString());
  // "USA" becomes "US". A code the map does not hold leaves the country empty rather than failing.
  if (p.country)
    for (const auto& [alpha3, alpha2] : utils::PhoneNumberFormatter::isoCodeMap())
      if (alpha3 == *p.country) {
        a.country = alpha2;
        break;
      }
  // "12345 6789" becomes "12345-6789"; a missing code stays empty.
  a.postalCode = p.postalCode.value_or(QString()).replace(QLatin1Char(' '), QLatin1Char('-'));
  return a;
}

Location Location::fromJson(const Json& j) {
  if (!j.is_object()) throw std::runtime_error("Location: not an object");
  Location l;
  l.id = reqText(j, "id");
  l.name = reqText(j, "name");
  const auto address = j.find("addressData");
  if (address == j.end()) throw std::runtime_error("Location: missing \"addressData\"");
  l.addressData = LocationAddress::fromJson(*address);
  l.createdOn = optTime(j, "createdOn");
  l.updatedOn = optTime(j, "updatedOn");
  l.e911Number = optText(j, "e911Number");
  std::optional<QString> value;
  if (const auto t = j.find("type"); t != j.end() && t->is_object()) value = optText(*t, "value");
  // The type comes after the required fields, so an entry with both a missing id and an unknown
  // type throws the plain runtime_error, which readLocations does not catch.
  if (!value || *value == QLatin1String("ACCOUNT")) {
    l.type = LocationType::account;
  } else if (*value == QLatin1String("USER")) {
    l.type = LocationType::user;
  } else {
    throw UnknownLocationType("Location: unknown type \"" + value->toStdString() + "\"");
  }
  return l;
}

Json Location::toJson() const {
  Json o = Json::object();
  o["id"] = text(id);
  o["name"] = text(name);
  o["addressData"] = addressData.toJson();
  if (createdOn) o["createdOn"] = text(createdOn->toIso8601String());
  if (updatedOn) o["updatedOn"] = text(updatedOn->toIso8601String());
  if (e911Number) o["e911Number"] = text(*e911Number);
  o["type"] = type == LocationType::user ? "USER" : "ACCOUNT";
  return o;
}

}  // namespace emergency
