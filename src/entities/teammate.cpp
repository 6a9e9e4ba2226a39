#include "entities/teammate.h"

#include "entities/json_write.h"

namespace entities {

namespace {
Json optList(const std::optional<QStringList>& l) { return l ? json::texts(*l) : Json(); }
}  // namespace

Json TeammatePhoneNumber::toJson() const {
  using namespace json;
  Json o = Json::object();
  put(o, "id", text(id));
  put(o, "active", active);
  put(o, "name", text(name));
  put(o, "number", text(number));
  put(o, "routingType", text(routingType));
  put(o, "routingData", text(routingData));
  put(o, "routingLocationName", text(routingLocationName));
  put(o, "createdAt", time(createdAt));
  put(o, "updatedAt", time(updatedAt));
  return o;
}

Json Teammate::toJson() const {
  using namespace json;
  Json o = Json::object();
  put(o, "id", text(id));
  put(o, "firstName", text(firstName));
  put(o, "lastName", text(lastName));
  put(o, "email", text(email));
  put(o, "role", text(role));
  put(o, "extension", text(extension));
  put(o, "timezone", text(timezone));
  put(o, "emergencyAddress", text(emergencyAddress));
  put(o, "emergencyPhoneNumber", text(emergencyPhoneNumber));
  put(o, "imageUrl", text(imageUrl));
  put(o, "defaultPhoneNumber", defaultPhoneNumber ? defaultPhoneNumber->toJson() : Json());
  Json numbers;
  if (phoneNumbers) {
    numbers = Json::array();
    for (const auto& p : *phoneNumbers) numbers.push_back(p.toJson());
  }
  put(o, "phoneNumbers", std::move(numbers));
  put(o, "presence", presence.value_or(Json()));
  put(o, "createdAt", time(createdAt));
  put(o, "updatedAt", time(updatedAt));
  put(o, "teamIds", optList(teamIds));
  put(o, "supervisedTeamIds", optList(supervisedTeamIds));
  put(o, "presenceStatus", text(presenceStatus));
  return o;
}

}  // namespace entities
