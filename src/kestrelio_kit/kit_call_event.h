#pragma once
// What the call-kit plug-in reports: one of its call actions and the body it sent.

#include "core/json.h"

#include <QString>
#include <array>
#include <optional>

namespace kit {

// In the order the plug-in declares them.
enum class Event {
  actionDidUpdateDevicePushTokenVoip,
  actionCallIncoming,
  actionCallStart,
  actionCallAccept,
  actionCallDecline,
  actionCallEnd,
  actionCallHeld,
  actionCallEnded,
  actionCallTimeout,
  actionCallCallback,
  actionCallToggleHold,
  actionCallToggleMute,
  actionCallToggleDmtf,
  actionCallToggleGroup,
  actionCallToggleAudioSession,
  actionCallToggleSpeaker,
  actionCallCustom,
};

inline constexpr int kEventCount = 17;

// The action text of each event, by its position above.
const std::array<const char*, kEventCount>& eventActionNames();
QString actionName(Event event);
// "<prefix>.kestrelio_kit.<action>" under the current action prefix.
QString identifier(Event event);
// The event whose identifier (under the current prefix) equals the text.
std::optional<Event> eventFromIdentifier(const QString& identifier);

struct CallEvent {
  Event event;
  Json body = Json::object();
  bool operator==(const CallEvent&) const = default;
};

// Thrown by fromPayload when the payload names no known event.
struct UnknownEventError : std::runtime_error {
  explicit UnknownEventError(const QString& identifier)
      : std::runtime_error(("Unknown call-kit event: " + identifier).toStdString()) {}
};

// A payload that is not a map gives none; an unknown "event" throws
// UnknownEventError; the body is a copy of the payload's "body" map (empty when
// the payload has none).
std::optional<CallEvent> fromPayload(const Json& payload);

}  // namespace kit
