/*
 * Empty tag types that the filter bloc tells apart by their C++ type alone: they share no base
 * class, so each needs its own handler, and two events of one type compare equal.
 */
#pragma once
// The own-call filter pills.

namespace call_activity {

struct CallFilterEvent {
  friend bool operator==(const CallFilterEvent&, const CallFilterEvent&) = default;
};
struct OnAllCallFilterEvent {
  friend bool operator==(const OnAllCallFilterEvent&, const OnAllCallFilterEvent&) = default;
};
struct OnIncomingCallFilterEvent {
  friend bool operator==(const OnIncomingCallFilterEvent&, const OnIncomingCallFilterEvent&) = default;
};
struct OnOutgoingCallFilterEvent {
  friend bool operator==(const OnOutgoingCallFilterEvent&, const OnOutgoingCallFilterEvent&) = default;
};
struct OnMissedCallFilterEvent {
  friend bool operator==(const OnMissedCallFilterEvent&, const OnMissedCallFilterEvent&) = default;
};

}  // namespace call_activity
