/*
 * Converts voicemail drops and their extension to and from JSON. Reading is lenient: a missing or
 * mistyped value becomes absent, and input that is not an object gives a default record, so
 * malformed fields are not reported. Writing puts out every key, with null for absent values.
 */
#include "entities/voicemail_drop.h"

namespace voicemail_drop {

namespace {

std::optional<QString> text(const Json& json, const char* key) {
  const auto it = json.find(key);
  if (it == json.end() || !it->is_string()) return std::nullopt;
  return core::qstr(*it);
}

Json orNull(const std::optional<QString>& value) { return value ? core::toJson(*value) : Json(nullptr); }

}  // namespace

Extension Extension::fromJson(const Json& json) {
  Extension e;
  if (!json.is_object()) return e;
  // The type is not optional, so a missing one becomes empty text and is written back as "" rather
  // than null.
  e.type = text(json, "type").value_or(QString());
  e.data = text(json, "data");
  return e;
}

Json Extension::toJson() const {
  Json out = Json::object();
  out["type"] = core::toJson(type);
  out["data"] = orNull(data);
  return out;
}

VoicemailDrop VoicemailDrop::fromJson(const Json& json) {
  VoicemailDrop d;
  if (!json.is_object()) return d;
  d.fileName = text(json, "fileName");
  d.vdRefKey = text(json, "vdRefKey");
  if (const auto it = json.find("teamId"); it != json.end() && it->is_array()) {
    QStringList ids;
    // Entries that are not text are skipped: ["a", 5, "b"] gives a and b. A list with no text at
    // all still sets teamId, to an empty list.
    for (const Json& id : *it)
      if (id.is_string()) ids << core::qstr(id);
    d.teamId = ids;
  }
  d.accountId = text(json, "accountId");
  d.createdOn = text(json, "createdOn");
  d.createdBy = text(json, "createdBy");
  if (const auto it = json.find("length"); it != json.end() && it->is_number()) d.length = it->get<double>();
  d.storageUrl = text(json, "storageUrl");
  // The object check matters because Extension::fromJson returns an empty Extension for other
  // input, which would make a mistyped value look set.
  if (const auto it = json.find("extension"); it != json.end() && it->is_object()) d.extension = Extension::fromJson(*it);
  return d;
}

Json VoicemailDrop::toJson() const {
  Json out = Json::object();
  out["fileName"] = orNull(fileName);
  out["vdRefKey"] = orNull(vdRefKey);
  if (teamId) {
    Json ids = Json::array();
    for (const QString& id : *teamId) ids.push_back(core::toJson(id));
    out["teamId"] = ids;
  } else {
    out["teamId"] = nullptr;
  }
  out["accountId"] = orNull(accountId);
  out["createdOn"] = orNull(createdOn);
  out["createdBy"] = orNull(createdBy);
  out["length"] = length ? Json(*length) : Json(nullptr);
  out["storageUrl"] = orNull(storageUrl);
  out["extension"] = extension ? extension->toJson() : Json(nullptr);
  return out;
}

}  // namespace voicemail_drop
