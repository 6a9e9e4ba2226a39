#pragma once
// The JSON form of a forwarding rule, the company's and the user's alike: both name
// their fields the same, and a rule that always forwards has no waiting time.

#include "entities/json_write.h"

namespace auth {

template <class Rule>
Json forwardingJson(const Rule& rule) {
  using entities::json::put;
  using entities::json::putIf;
  Json o = Json::object();
  put(o, "enabled", rule.enabled);
  putIf(o, "type", rule.type);
  if constexpr (requires { rule.waitingTime; }) putIf(o, "waitingTime", rule.waitingTime);
  putIf(o, "externalPhoneNumber", rule.externalPhoneNumber);
  putIf(o, "teamId", rule.teamId);
  putIf(o, "teammateId", rule.teammateId);
  return o;
}

}  // namespace auth
