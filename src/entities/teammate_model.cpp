/*
 * Reads the back end's colleague record into TeammateModel, writes it back, and converts it to the
 * colleague entity the rest of the program uses. Reading goes through small converters that accept
 * a bare value or one wrapped as {"value": ...}; writing produces the wrapped form for
 * enumerations and dates. The model keeps absent values absent, so a record can be written back
 * with its nulls. Only toEntity fills gaps: it picks a picture, turns absent lists into empty ones
 * and derives the presence status from the presence text.
 */
#include "entities/teammate_model.h"

#include "entities/json_read.h"
#include "entities/json_write.h"

namespace contacts {

namespace jr = entities::json_read;
using entities::JsonTypeError;

namespace {

// Marked noreturn because the date converters end in this call without returning a value.
[[noreturn]] void formatError(std::string_view key, const std::string& message) {
  throw JsonTypeError("\"" + std::string(key) + "\": " + message);
}

// The value's text form: a text as it is, anything else as its JSON text.
QString textForm(const Json& v) { return v.is_string() ? core::qstr(v) : QString::fromStdString(v.dump()); }

// Parses text but quotes original in the failure, as text may already be unwrapped or have its
// blank replaced. The result holds a value whenever the function returns, which is why
// dateTimeFromJson dereferences it unchecked.
std::optional<core::DateTime> parseOrFail(const QString& text, const Json& original, std::string_view key) {
  auto parsed = core::DateTime::tryParse(text);
  if (!parsed) formatError(key, "Invalid date format: " + textForm(original).toStdString());
  return parsed;
}

// Gives a missing key and an explicit null the same result, leaving each converter to decide
// whether null is allowed. The shared null is static because a reference to it is returned.
const Json& member(const Json& o, std::string_view key) {
  static const Json null;
  const auto it = o.find(key);
  return it == o.end() ? null : *it;
}

// Keeps an absent list distinct from an empty one, so toJson can write null for the first and []
// for the second.
std::optional<QStringList> textsOrNull(const Json& o, std::string_view key) {
  if (!jr::find(o, key)) return std::nullopt;
  return jr::textList(o, key);
}

// The model has no id for a number, so the number itself serves as the id. Carrier, SMS flag,
// status, ownership, account name and place have no counterpart in the entity and are dropped
// here.
entities::TeammatePhoneNumber toEntityNumber(const teammate_model::PhoneNumber& n) {
  entities::TeammatePhoneNumber e;
  e.id = n.number;
  e.active = n.active;
  e.name = n.name;
  e.number = n.number;
  e.routingType = n.routingType;
  e.routingData = n.routingData;
  e.routingLocationName = n.routingLocationName;
  e.createdAt = n.createdAt;
  e.updatedAt = n.updatedAt;
  return e;
}

}  // namespace

// Gives none for null, for {"value": null} and for an object without "value". Other kinds become
// their JSON text, so the number 3 is read as "3", but a non-text value inside an object is an
// error.
std::optional<QString> EnumValueConverter::fromJson(const Json& v, std::string_view key) {
  if (v.is_null()) return std::nullopt;
  if (v.is_string()) return core::qstr(v);
  if (v.is_object()) {
    const Json& inner = member(v, "value");
    if (inner.is_null()) return std::nullopt;
    if (!inner.is_string()) jr::wrongKind(key, "an enumeration name", v);
    return core::qstr(inner);
  }
  return textForm(v);
}

// Writes the wrapped form even when the value arrived bare: "ADMIN" goes out as {"value":
// "ADMIN"}, which fromJson reads back to the same text.
Json EnumValueConverter::toJson(const std::optional<QString>& v) {
  if (!v) return Json();
  return Json{{"value", v->toStdString()}};
}

namespace teammate_converters {

// The required counterpart of EnumValueConverter::fromJson: null fails, and so does an object
// whose "value" is missing or null.
QString enumValueFromJson(const Json& v, std::string_view key) {
  if (v.is_null()) formatError(key, "Value cannot be null");
  if (v.is_string()) return core::qstr(v);
  if (v.is_object()) {
    const Json& inner = member(v, "value");
    if (!inner.is_string()) jr::wrongKind(key, "an enumeration name", v);
    return core::qstr(inner);
  }
  return textForm(v);
}

// For required dates: null fails, as does an object without a text "value". The text goes to the
// parser unchanged.
core::DateTime dateTimeFromJson(const Json& v, std::string_view key) {
  if (v.is_null()) formatError(key, "Date cannot be null");
  if (v.is_string()) return *parseOrFail(core::qstr(v), v, key);
  if (v.is_object()) {
    const Json& inner = member(v, "value");
    if (!inner.is_string()) formatError(key, "Invalid date format: " + v.dump());
    return *parseOrFail(core::qstr(inner), v, key);
  }
  formatError(key, "Invalid date format: " + textForm(v).toStdString());
}

std::optional<core::DateTime> nullableDateTimeFromJson(const Json& v, std::string_view key) {
  // Puts "T" in place of blanks before parsing, so "2024-01-05 10:00:00" is parsed as
  // "2024-01-05T10:00:00". The failure message still quotes v as it was received.
  const auto fromText = [&](const Json& text) {
    return parseOrFail(core::qstr(text).replace(u' ', u'T'), v, key);
  };
  if (v.is_null()) return std::nullopt;
  if (v.is_string()) return fromText(v);
  if (v.is_object()) {
    const Json& inner = member(v, "value");
    if (inner.is_null()) return std::nullopt;
    if (inner.is_string()) return fromText(inner);
  }
  // Reached by numbers, booleans, lists and objects whose "value" is neither text nor null; a bare
  // 1700000000 is refused, not taken as a timestamp.
  formatError(key, "Invalid date format: " + textForm(v).toStdString());
}

Json dateTimeToJson(const core::DateTime& d) { return Json{{"value", d.toIso8601String().toStdString()}}; }
Json nullableDateTimeToJson(const std::optional<core::DateTime>& d) { return d ? dateTimeToJson(*d) : Json(); }
Json enumValueToJson(const QString& v) { return Json{{"value", v.toStdString()}}; }

}  // namespace teammate_converters

namespace conv = teammate_converters;

namespace teammate_model {

// The flag active, number, routingType and createdAt are required; the other values may be absent.
PhoneNumber PhoneNumber::fromJson(const Json& j) {
  if (!j.is_object()) jr::wrongKind("phoneNumber", "an object", j);
  PhoneNumber n;
  const auto active = jr::flag(j, "active");
  if (!active) throw JsonTypeError("\"active\": expected a bool, got nothing");
  n.active = *active;
  n.name = jr::text(j, "name");
  n.number = jr::requiredText(j, "number");
  // member() turns a missing key into null, which this converter rejects; the nullable converters
  // below turn the same null into none.
  n.routingType = conv::enumValueFromJson(member(j, "routingType"), "routingType");
  n.routingData = jr::text(j, "routingData");
  n.routingLocationName = jr::text(j, "routingLocationName");
  n.createdAt = conv::dateTimeFromJson(member(j, "createdAt"), "createdAt");
  n.updatedAt = conv::nullableDateTimeFromJson(member(j, "updatedAt"), "updatedAt");
  n.ownershipType = EnumValueConverter::fromJson(member(j, "ownershipType"), "ownershipType");
  n.carrier = jr::text(j, "carrier");
  n.isSms = jr::flag(j, "isSms");
  n.status = EnumValueConverter::fromJson(member(j, "status"), "status");
  n.accountName = jr::text(j, "accountName");
  n.city = jr::text(j, "city");
  n.state = jr::text(j, "state");
  n.country = jr::text(j, "country");
  return n;
}

Json PhoneNumber::toJson() const {
  using namespace entities::json;
  Json o = Json::object();
  put(o, "active", active);
  put(o, "name", text(name));
  put(o, "number", text(number));
  put(o, "routingType", conv::enumValueToJson(routingType));
  put(o, "routingData", text(routingData));
  put(o, "routingLocationName", text(routingLocationName));
  put(o, "createdAt", conv::dateTimeToJson(createdAt));
  put(o, "updatedAt", conv::nullableDateTimeToJson(updatedAt));
  put(o, "ownershipType", EnumValueConverter::toJson(ownershipType));
  put(o, "carrier", text(carrier));
  put(o, "isSms", plain(isSms));
  put(o, "status", EnumValueConverter::toJson(status));
  put(o, "accountName", text(accountName));
  put(o, "city", text(city));
  put(o, "state", text(state));
  put(o, "country", text(country));
  return o;
}

// An object without "url" still gives an Image, only with no url, so toEntity has to check both
// levels.
Image Image::fromJson(const Json& j) {
  if (!j.is_object()) jr::wrongKind("image", "an object", j);
  return Image{jr::text(j, "url")};
}

Json Image::toJson() const { return Json{{"url", entities::json::text(url)}}; }

}  // namespace teammate_model

// Only id is required at this level, but a malformed image or phone number inside the record fails
// the whole read.
TeammateModel TeammateModel::fromJson(const Json& j) {
  if (!j.is_object()) jr::wrongKind("teammate", "an object", j);
  TeammateModel t;
  t.id = jr::requiredText(j, "id");
  t.firstName = jr::text(j, "firstName");
  t.lastName = jr::text(j, "lastName");
  t.active = jr::flag(j, "active");
  t.email = jr::text(j, "email");
  t.role = EnumValueConverter::fromJson(member(j, "role"), "role");
  t.status = EnumValueConverter::fromJson(member(j, "status"), "status");
  t.extension = jr::text(j, "extension");
  t.timezone = jr::text(j, "timezone");
  t.emergencyAddress = jr::text(j, "emergencyAddress");
  t.emergencyPhoneNumber = jr::text(j, "emergencyPhoneNumber");
  t.imageUrl = jr::text(j, "imageUrl");
  if (const Json* image = jr::find(j, "image")) t.image = teammate_model::Image::fromJson(*image);
  if (const Json* d = jr::find(j, "defaultPhoneNumber")) t.defaultPhoneNumber = teammate_model::PhoneNumber::fromJson(*d);
  if (const Json* list = jr::find(j, "phoneNumbers")) {
    if (!list->is_array()) jr::wrongKind("phoneNumbers", "a list", *list);
    // Set before the loop so that [] is kept as an empty list and not as an absent one.
    t.phoneNumbers.emplace();
    for (const Json& e : *list) t.phoneNumbers->push_back(teammate_model::PhoneNumber::fromJson(e));
  }
  t.presence = jr::text(j, "presence");
  t.createdAt = conv::nullableDateTimeFromJson(member(j, "createdAt"), "createdAt");
  t.updatedAt = conv::nullableDateTimeFromJson(member(j, "updatedAt"), "updatedAt");
  t.teamIds = textsOrNull(j, "teamIds");
  t.supervisedTeamIds = textsOrNull(j, "supervisedTeamIds");
  return t;
}

Json TeammateModel::toJson() const {
  using namespace entities::json;
  const auto optTexts = [](const std::optional<QStringList>& l) { return l ? texts(*l) : Json(); };
  Json o = Json::object();
  put(o, "id", text(id));
  put(o, "firstName", text(firstName));
  put(o, "lastName", text(lastName));
  put(o, "active", plain(active));
  put(o, "email", text(email));
  put(o, "role", EnumValueConverter::toJson(role));
  put(o, "status", EnumValueConverter::toJson(status));
  put(o, "extension", text(extension));
  put(o, "timezone", text(timezone));
  put(o, "emergencyAddress", text(emergencyAddress));
  put(o, "emergencyPhoneNumber", text(emergencyPhoneNumber));
  put(o, "imageUrl", text(imageUrl));
  put(o, "image", image ? image->toJson() : Json());
  put(o, "defaultPhoneNumber", defaultPhoneNumber ? defaultPhoneNumber->toJson() : Json());
  // Starts as null and becomes an array only when the list is set, so an absent list is written as
  // null and an empty one as [].
  Json numbers;
  if (phoneNumbers) {
    numbers = Json::array();
    for (const auto& n : *phoneNumbers) numbers.push_back(n.toJson());
  }
  put(o, "phoneNumbers", std::move(numbers));
  put(o, "presence", text(presence));
  put(o, "createdAt", conv::nullableDateTimeToJson(createdAt));
  put(o, "updatedAt", conv::nullableDateTimeToJson(updatedAt));
  put(o, "teamIds", optTexts(teamIds));
  put(o, "supervisedTeamIds", optTexts(supervisedTeamIds));
  return o;
}

entities::TeammatePresenceStatus presenceStatusFromText(const std::optional<QString>& presence) {
  using S = entities::TeammatePresenceStatus;
  if (!presence) return S::NONE;
  // Lower-cased so that "Busy" and "BUSY" both match, unlike entities::presenceStatusNamed, which
  // takes only the exact upper-case names.
  const QString lower = presence->toLower();
  if (lower == u"available") return S::AVAILABLE;
  if (lower == u"busy") return S::BUSY;
  if (lower == u"offline") return S::OFFLINE;
  return S::NONE;
}

// Works on values already checked by fromJson, so it parses no dates and rejects nothing. The
// model's active flag and status are not carried over.
entities::Teammate TeammateModel::toEntity() const {
  entities::Teammate t;
  t.id = id;
  t.firstName = firstName;
  t.lastName = lastName;
  t.email = email;
  t.role = role;
  t.extension = extension;
  t.timezone = timezone;
  t.emergencyAddress = emergencyAddress;
  t.emergencyPhoneNumber = emergencyPhoneNumber;
  // The entity holds presence as a JSON value, so the text is wrapped. It is kept beside the
  // derived status: "away" survives here although presenceStatus becomes NONE.
  if (presence) t.presence = Json(presence->toStdString());
  t.createdAt = createdAt;
  t.updatedAt = updatedAt;
  // An empty imageUrl counts as absent: with imageUrl "" and image url "a.png" the entity gets
  // "a.png". When both are empty or missing, it stays unset.
  if (imageUrl && !imageUrl->isEmpty()) {
    t.imageUrl = imageUrl;
  } else if (image && image->url && !image->url->isEmpty()) {
    t.imageUrl = image->url;
  }
  if (defaultPhoneNumber) t.defaultPhoneNumber = toEntityNumber(*defaultPhoneNumber);
  // Set before the check so that an absent list reaches the entity as an empty one; the team lists
  // below get the same treatment through value_or.
  t.phoneNumbers.emplace();
  if (phoneNumbers)
    for (const auto& n : *phoneNumbers) t.phoneNumbers->push_back(toEntityNumber(n));
  t.teamIds = teamIds.value_or(QStringList{});
  t.supervisedTeamIds = supervisedTeamIds.value_or(QStringList{});
  t.presenceStatus = presenceStatusFromText(presence);
  return t;
}

}  // namespace contacts
