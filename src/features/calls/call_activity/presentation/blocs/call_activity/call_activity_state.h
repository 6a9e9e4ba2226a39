#pragma once
// The call history's states: the initial one, a list update (after a filter change,
// a local search result or a selection of the own calls) and the ticks while a held
// call is in progress. The list screens render the two list streams, not these.

#include "core/time/date_time.h"
#include "entities/call.h"
#include "features/calls/call_activity/domain/list_snapshot.h"

namespace call_activity {

// The filters the history screen shows.
enum class UICallFilterType { all, incoming, outgoing, missed };
enum class UIQueueFilterType { all, abandoned };

template <class T>
bool sameList(const ListSnapshot<T>& a, const ListSnapshot<T>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}

struct CallActivityState {
  // CallActivityInitial, CallActivityUpdateState, CallActivityTimerUpdateState.
  enum class Kind { initial, update, timerUpdate };
  Kind kind = Kind::initial;
  // update: the emission time; timerUpdate: the tick's time.
  core::DateTime time;
  ListSnapshot<entities::Call> calls;  // update only

  // The time first: two updates at different times differ without a look at the lists.
  friend bool operator==(const CallActivityState& a, const CallActivityState& b) {
    return a.kind == b.kind && a.time == b.time && sameList(a.calls, b.calls);
  }
};

}  // namespace call_activity
