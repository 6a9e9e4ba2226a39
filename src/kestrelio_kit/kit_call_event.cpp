/*
 * Turns a plug-in payload into a typed CallEvent. The event text is compared with the identifiers
 * built from the table of action texts, where the position is the enum value. The body is then
 * copied in if it is a map.
 */
#include "kestrelio_kit/kit_call_event.h"

#include "platform/call_kit/call_kit_settings.h"

namespace kit {

const std::array<const char*, kEventCount>& eventActionNames() {
  static const std::array<const char*, kEventCount> names = {
      "DID_UPDATE_DEVICE_PUSH_TOKEN_VOIP",
      "ACTION_CALL_INCOMING",
      "ACTION_CALL_START",
      "ACTION_CALL_ACCEPT",
      "ACTION_CALL_DECLINE",
      "ACTION_CALL_END",
      "UNKNOWN",
      "ACTION_CALL_ENDED",
      "ACTION_CALL_TIMEOUT",
      "ACTION_CALL_CALLBACK",
      "ACTION_CALL_TOGGLE_HOLD",
      "ACTION_CALL_TOGGLE_MUTE",
      "ACTION_CALL_TOGGLE_DMTF",
      "ACTION_CALL_TOGGLE_GROUP",
      "ACTION_CALL_TOGGLE_AUDIO_SESSION",
      "ACTION_CALL_TOGGLE_SPEAKER",
      "ACTION_CALL_CUSTOM",
  };
  return names;
}

QString actionName(Event event) { return QString::fromLatin1(eventActionNames()[static_cast<size_t>(event)]); }

QString identifier(Event event) { return call_kit::eventIdentifier(actionName(event)); }

std::optional<Event> eventFromIdentifier(const QString& text) {
  for (int i = 0; i < kEventCount; ++i) {
    const auto e = static_cast<Event>(i);
    // Built afresh for each comparison, so the prefix in force now is the one that counts.
    if (identifier(e) == text) return e;
  }
  return std::nullopt;
}

std::optional<CallEvent> fromPayload(const Json& payload) {
  if (!payload.is_object()) return std::nullopt;
  const auto it = payload.find("event");
  // Without an "event" key the id stays empty, matches nothing and ends in UnknownEventError; a
  // value that is not a string becomes text first.
  const QString id = (it != payload.end() && it->is_string()) ? core::qstr(*it)
                     : it != payload.end()                    ? core::toQString(*it)
                                                              : QString();
  const auto event = eventFromIdentifier(id);
  if (!event) throw UnknownEventError(id);
  CallEvent out{*event, Json::object()};
  const auto body = payload.find("body");
  // Any other kind of body is ignored, leaving the empty map.
  if (body != payload.end() && body->is_object()) out.body = *body;
  return out;
}

}  // namespace kit
