/*
 * Converts a queued campaign contact between its JSON form and the UpcomingCall record. Reading
 * insists on the contact, number, group, outcome and the three retry counts, while the last agent,
 * last dialled time and contact name may be missing. The two methods name their keys separately,
 * so a new field has to be added to both.
 */
#include "entities/upcoming_call.h"

#include "entities/json_read.h"
#include "entities/json_write.h"

namespace campaigns {

namespace jr = entities::json_read;
namespace jw = entities::json;

UpcomingCall UpcomingCall::fromJson(const Json& json) {
  if (!json.is_object()) jr::wrongKind("upcoming call", "an object", json);
  UpcomingCall u;
  u.contactId = jr::requiredText(json, "contactId");
  u.primaryNumber = jr::requiredText(json, "primaryNumber");
  u.groupId = jr::requiredText(json, "groupId");
  u.busyRetries = jr::requiredInteger(json, "busyRetries");
  u.noAnswerRetries = jr::requiredInteger(json, "noAnswerRetries");
  u.voicemailRetries = jr::requiredInteger(json, "voicemailRetries");
  u.lastAssignedAgentId = jr::text(json, "lastAssignedAgentId");
  u.lastDialled = jr::text(json, "lastDialled");
  u.outcome = jr::requiredText(json, "outcome");
  u.contactName = jr::text(json, "contactName");
  return u;
}

Json UpcomingCall::toJson() const {
  Json o = Json::object();
  jw::put(o, "contactId", jw::text(contactId));
  jw::put(o, "primaryNumber", jw::text(primaryNumber));
  jw::put(o, "groupId", jw::text(groupId));
  jw::put(o, "busyRetries", Json(busyRetries));
  jw::put(o, "noAnswerRetries", Json(noAnswerRetries));
  jw::put(o, "voicemailRetries", Json(voicemailRetries));
  // Unset values leave their key out instead of writing null; fromJson reads the missing key back
  // as none.
  jw::putIf(o, "lastAssignedAgentId", lastAssignedAgentId);
  jw::putIf(o, "lastDialled", lastDialled);
  jw::put(o, "outcome", jw::text(outcome));
  jw::putIf(o, "contactName", contactName);
  return o;
}

}  // namespace campaigns
