/*
 * Turns colleague records and their phone numbers from JSON into entities, and maps presence
 * statuses to and from their names. Teammate::fromJson reads a whole record, passing nested
 * numbers to TeammatePhoneNumber::fromJson and dates to isoTime, so one malformed number fails the
 * entire read. Optional members stay unset when their key is missing, while a missing required
 * value is an error.
 */
#include "entities/teammate.h"

#include "entities/json_read.h"

namespace entities {

namespace {
namespace jr = json_read;

// Missing text gives none, while text that does not parse is an error, so an absent date is never
// confused with a bad one.
std::optional<core::DateTime> isoTime(const Json& o, std::string_view key) {
  const std::optional<QString> t = jr::text(o, key);
  if (!t) return std::nullopt;
  const auto parsed = core::DateTime::tryParse(*t);
  if (!parsed) jr::wrongKind(key, "an ISO 8601 date-time", o.at(std::string(key)));
  return parsed;
}

std::optional<QStringList> optTexts(const Json& o, std::string_view key) {
  // Checked first so that an absent list stays distinct from an empty one.
  if (!jr::find(o, key)) return std::nullopt;
  return jr::textList(o, key);
}

// Indexed by the enumerator's integer value, so the order must match the enum. The loop in
// presenceStatusNamed has its own bound of 4, which must grow with this table.
constexpr const char* kStatusNames[] = {"AVAILABLE", "BUSY", "OFFLINE", "NONE"};
}  // namespace

QString presenceStatusName(TeammatePresenceStatus s) { return QString::fromLatin1(kStatusNames[int(s)]); }

QString presenceStatusText(TeammatePresenceStatus s) {
  return QStringLiteral("TeammatePresenceStatus.") + presenceStatusName(s);
}

Json jsonValue(TeammatePresenceStatus s) { return presenceStatusName(s).toStdString(); }

std::optional<TeammatePresenceStatus> presenceStatusNamed(const QString& name) {
  for (int i = 0; i < 4; ++i)
    if (name == QLatin1String(kStatusNames[i])) return TeammatePresenceStatus(i);
  return std::nullopt;
}

TeammatePhoneNumber TeammatePhoneNumber::fromJson(const Json& j) {
  if (!j.is_object()) jr::wrongKind("phoneNumber", "an object", j);
  TeammatePhoneNumber n;
  const std::optional<bool> active = jr::flag(j, "active");
  if (!active) throw JsonTypeError("\"active\": expected a bool, got nothing");
  n.active = *active;
  n.name = jr::text(j, "name");
  n.number = jr::requiredText(j, "number");
  // Needs number to be read already, since a record without an id takes its number as id.
  n.id = jr::text(j, "id").value_or(n.number);
  n.routingType = jr::requiredText(j, "routingType");
  n.routingData = jr::text(j, "routingData");
  n.routingLocationName = jr::text(j, "routingLocationName");
  // isoTime gives none for a missing date, so this required one needs its own check.
  const auto created = isoTime(j, "createdAt");
  if (!created) throw JsonTypeError("\"createdAt\": expected an ISO 8601 date-time, got nothing");
  n.createdAt = *created;
  n.updatedAt = isoTime(j, "updatedAt");
  return n;
}

Teammate Teammate::fromJson(const Json& j) {
  if (!j.is_object()) jr::wrongKind("teammate", "an object", j);
  Teammate t;
  t.id = jr::requiredText(j, "id");
  t.firstName = jr::text(j, "firstName");
  t.lastName = jr::text(j, "lastName");
  t.email = jr::text(j, "email");
  t.role = jr::text(j, "role");
  t.extension = jr::text(j, "extension");
  t.timezone = jr::text(j, "timezone");
  t.emergencyAddress = jr::text(j, "emergencyAddress");
  t.emergencyPhoneNumber = jr::text(j, "emergencyPhoneNumber");
  t.imageUrl = jr::text(j, "imageUrl");
  if (const Json* d = jr::find(j, "defaultPhoneNumber")) t.defaultPhoneNumber = TeammatePhoneNumber::fromJson(*d);
  if (const Json* list = jr::find(j, "phoneNumbers")) {
    if (!list->is_array()) jr::wrongKind("phoneNumbers", "a list", *list);
    // Set before the loop so that an empty JSON list gives an empty vector, not an absent one.
    t.phoneNumbers.emplace();
    for (const Json& e : *list) t.phoneNumbers->push_back(TeammatePhoneNumber::fromJson(e));
  }
  // The presence text as received; kept as the value it was written as.
  if (const Json* p = jr::find(j, "presence")) t.presence = *p;
  t.createdAt = isoTime(j, "createdAt");
  t.updatedAt = isoTime(j, "updatedAt");
  t.teamIds = optTexts(j, "teamIds");
  t.supervisedTeamIds = optTexts(j, "supervisedTeamIds");
  if (const Json* s = jr::find(j, "presenceStatus")) {
    if (!s->is_string()) jr::wrongKind("presenceStatus", "a presence status name", *s);
    const auto status = presenceStatusNamed(core::qstr(*s));
    // Matching is exact, so "busy" in lower case fails here; it does not fall back to NONE.
    if (!status) jr::wrongKind("presenceStatus", "AVAILABLE, BUSY, OFFLINE or NONE", *s);
    t.presenceStatus = *status;
  }
  return t;
}

// The writers take their members from the header's field lists, but the fromJson methods name each
// key by hand, so a new field must be added there too.
KQ_ENTITY_TO_JSON(TeammatePhoneNumber, KQ_TEAMMATE_PHONE_NUMBER_FIELDS)
KQ_ENTITY_TO_JSON(Teammate, KQ_TEAMMATE_FIELDS)

}  // namespace entities
