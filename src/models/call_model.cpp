/*
 * Turns one call-log row into the two forms used elsewhere: the stored call entity and the JSON
 * object of the list. Both conversions read the row without changing it. The entity gets typed
 * values, while the JSON keeps the row's own texts and writes a null for what is absent.
 */
#include "models/call_model.h"

#include "entities/json_write.h"
#include "entities/record_fields.h"

namespace models {

namespace {

Json userJson(const std::optional<entities::CallUser>& u) {
  // A missing user becomes a JSON null, so the key still appears in the row's object.
  if (!u) return Json();
  using namespace entities::json;
  Json o = Json::object();
  put(o, "id", text(u->id));
  put(o, "firstName", text(u->firstName));
  put(o, "lastName", text(u->lastName));
  put(o, "extension", text(u->extension));
  return o;
}

}  // namespace

entities::Call CallModel::toEntity() const {
  entities::Call c;
  // The shared helper runs first; the lines after it set what differs in name or type, such as
  // recorded, which becomes isRecorded.
  entities::copyCallFields(*this, c);
  if (duration) c.duration = entities::Number(*duration);
  c.isRecorded = recorded;
  // The row holds a text and the entity a time, so it is parsed here; an absent text leaves the
  // entity's default.
  if (createdAt) c.createdAt = core::DateTime::tryParse(*createdAt);
  c.contactMapping = contactMapping;
  return c;
}

Json CallModel::toJson() const {
  using namespace entities::json;
  Json o = Json::object();
  put(o, "id", text(id));
  put(o, "callId", text(callId));
  put(o, "__typename", text(typeName));
  put(o, "status", text(status));
  put(o, "userId", text(userId));
  put(o, "recorded", recorded);
  put(o, "direction", text(direction));
  put(o, "duration", plain(duration));
  put(o, "recordingDuration", plain(recordingDuration));
  put(o, "transcribedText", text(transcribedText));
  put(o, "createdAt", text(createdAt));
  put(o, "answeredAt", text(answeredAt));
  put(o, "callerPhoneNumber", text(callerPhoneNumber));
  put(o, "callerName", text(callerName));
  put(o, "calleePhoneNumber", text(calleePhoneNumber));
  put(o, "calleeName", text(calleeName));
  put(o, "queueName", text(queueName));
  put(o, "interactionId", text(interactionId));
  put(o, "deviceType", text(deviceType));
  put(o, "phoneType", text(phoneType));
  put(o, "contactMapping", contactMapping ? contactMapping->toJson() : Json());
  put(o, "user", userJson(user));
  put(o, "caller", userJson(caller));
  put(o, "callee", userJson(callee));
  put(o, "categoryId", text(categoryId));
  put(o, "category", text(category));
  return o;
}

}  // namespace models
