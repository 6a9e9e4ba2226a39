#pragma once
// Which own-call filter pill is selected. The kind stands for the state's class: the
// history tells the states apart by it, and the initial and "all" states, whose flags
// are equal, are still two states.

namespace call_activity {

struct CallFilterState {
  enum class Kind { initial, all, incoming, outgoing, missed };
  Kind kind = Kind::initial;

  bool isAllSelected() const { return kind == Kind::initial || kind == Kind::all; }
  bool isIncomingSelected() const { return kind == Kind::incoming; }
  bool isOutgoingSelected() const { return kind == Kind::outgoing; }
  bool isMissedSelected() const { return kind == Kind::missed; }

  friend bool operator==(const CallFilterState&, const CallFilterState&) = default;
};

}  // namespace call_activity
