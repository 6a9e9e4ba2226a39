#include "services/feature_records.h"

#include "entities/json_read.h"

namespace services {

namespace jr = entities::json_read;

namespace {

// Enumerations travel as NAME or {"value": NAME}.
std::optional<QString> enumName(const Json& o, std::string_view key) {
  const Json* v = jr::find(o, key);
  if (!v) return std::nullopt;
  if (v->is_string()) return core::qstr(*v);
  if (v->is_object()) return jr::text(*v, "value");
  jr::wrongKind(key, "an enumeration name", *v);
}

std::optional<core::DateTime> time(const Json& o, std::string_view key) {
  const auto t = jr::text(o, key);
  if (!t) return std::nullopt;
  return core::DateTime::tryParse(*t);
}

TeammateNumber readNumber(const Json& v, std::string_view key) {
  if (!v.is_object()) jr::wrongKind(key, "an object", v);
  TeammateNumber n;
  n.id = jr::text(v, "id").value_or(QString());
  n.name = jr::text(v, "name");
  n.number = jr::requiredText(v, "number");
  n.active = jr::flag(v, "active").value_or(true);
  return n;
}

std::optional<TeammateNumber> number(const Json& o, std::string_view key) {
  const Json* v = jr::find(o, key);
  if (!v) return std::nullopt;
  return readNumber(*v, key);
}

}  // namespace

TeammateModel TeammateModel::fromJson(const Json& json) {
  if (!json.is_object()) jr::wrongKind("teammate", "an object", json);
  TeammateModel t;
  t.id = jr::requiredText(json, "id");
  t.firstName = jr::text(json, "firstName").value_or(QString());
  t.lastName = jr::text(json, "lastName").value_or(QString());
  t.active = jr::flag(json, "active").value_or(true);
  t.email = jr::text(json, "email").value_or(QString());
  t.extension = jr::text(json, "extension").value_or(QString());
  t.role = enumName(json, "role").value_or(QString());
  t.status = enumName(json, "status").value_or(QString());
  if (const Json* image = jr::find(json, "image")) {
    if (!image->is_object()) jr::wrongKind("image", "an object", *image);
    t.imageUrl = jr::text(*image, "url");
  }
  t.defaultPhoneNumber = number(json, "defaultPhoneNumber");
  if (const Json* list = jr::find(json, "phoneNumbers")) {
    if (!list->is_array()) jr::wrongKind("phoneNumbers", "a list", *list);
    for (const Json& item : *list) t.phoneNumbers.push_back(readNumber(item, "phoneNumbers"));
  }
  t.teamIds = jr::textList(json, "teamIds");
  t.supervisedTeamIds = jr::textList(json, "supervisedTeamIds");
  t.presence = enumName(json, "presence");
  t.createdAt = time(json, "createdAt");
  t.updatedAt = time(json, "updatedAt");
  return t;
}

Json ContactsResponse::toJson() const {
  Json list = Json::array();
  for (const ContactModel& c : contacts) list.push_back(c.toJson());
  return Json{{"total", total}, {"contacts", std::move(list)}};
}

}  // namespace services
