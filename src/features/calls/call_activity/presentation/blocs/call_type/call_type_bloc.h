/*
 * Switches the history tab between two exclusive lists: a selection event emits a complete new
 * state, and the view follows that state rather than the tap.
 */
#pragma once
// Whether the history tab shows the user's own calls or the queue calls.

#include "core/bloc/bloc.h"

namespace call_activity {

// The flags are separate fields, so having exactly one of them set rests on the handlers writing
// both, as {true, false} or {false, true}.
struct CallTypeState {
  bool isCallsSelected = true;
  bool isQueueCallsSelected = false;
  friend bool operator==(const CallTypeState&, const CallTypeState&) = default;
};

struct CallTypeEvent {
  friend bool operator==(const CallTypeEvent&, const CallTypeEvent&) = default;
};
struct OnCallSelectedEvent {
  friend bool operator==(const OnCallSelectedEvent&, const OnCallSelectedEvent&) = default;
};
struct OnQueueCallSelectedEvent {
  friend bool operator==(const OnQueueCallSelectedEvent&, const OnQueueCallSelectedEvent&) = default;
};

class CallTypeBloc : public core::bloc::Bloc<CallTypeState> {
 public:
  CallTypeBloc() : Bloc(CallTypeState{}) {
    on<CallTypeEvent>([](const CallTypeEvent&) {});
    on<OnCallSelectedEvent>([this](const OnCallSelectedEvent&) { emit({true, false}); });
    on<OnQueueCallSelectedEvent>([this](const OnQueueCallSelectedEvent&) { emit({false, true}); });
  }
};

}  // namespace call_activity
