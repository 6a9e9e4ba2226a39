/*
 * Small value types told apart by their C++ type alone, where those that need data carry it as one
 * member and the rest are empty.
 */
#pragma once
// What the history tab, the router's shell and the state holder itself send to the
// call history's state holder.

#include "core/time/date_time.h"
#include "entities/call.h"

#include <QString>

namespace call_activity {

// Two objects of one such type always compare equal, so equality cannot tell a repeated event from
// the first. The expansion ends the struct with its own semicolon, so the uses below add none.
#define KQ_HISTORY_EVENT(Name)                                    \
  struct Name {                                                   \
    friend bool operator==(const Name&, const Name&) = default;   \
  };

KQ_HISTORY_EVENT(LoadCallActivityEvent)
KQ_HISTORY_EVENT(LoadQueueCallActivityEvent)
KQ_HISTORY_EVENT(CallActivitySelectedEvent)
KQ_HISTORY_EVENT(OnAllFilterEvent)
KQ_HISTORY_EVENT(OnIncomingFilterEvent)
KQ_HISTORY_EVENT(OnOutgoingFilterEvent)
KQ_HISTORY_EVENT(OnMissedFilterEvent)
KQ_HISTORY_EVENT(CallLoadMoreEvent)
KQ_HISTORY_EVENT(QueueCallSelectedEvent)
KQ_HISTORY_EVENT(OnQueueAllFilterEvent)
KQ_HISTORY_EVENT(OnQueueAbandonedFilterEvent)
KQ_HISTORY_EVENT(ResetQueueSearchQueryEvent)
KQ_HISTORY_EVENT(QueueCallLoadMoreEvent)

#undef KQ_HISTORY_EVENT

struct OnSearchEvent {
  // The state holder's searchActive() counts a search as active only when its query is set and not
  // empty.
  QString query;
  friend bool operator==(const OnSearchEvent&, const OnSearchEvent&) = default;
};
struct OnQueueCallSearchEvent {
  QString query;
  friend bool operator==(const OnQueueCallSearchEvent&, const OnQueueCallSearchEvent&) = default;
};
struct AddLastCallEvent {
  entities::Call call;
  friend bool operator==(const AddLastCallEvent&, const AddLastCallEvent&) = default;
};
struct AddLastQueueCallEvent {
  // This is an entities::Call, not an entities::QueueCall, so it cannot go into the held queue
  // list as it is.
  entities::Call call;
  friend bool operator==(const AddLastQueueCallEvent&, const AddLastQueueCallEvent&) = default;
};
struct CallActivityTimerUpdateEvent {
  // Takes part in the comparison, so ticks with different times are unequal, unlike the events
  // without data.
  core::DateTime time;
  friend bool operator==(const CallActivityTimerUpdateEvent&, const CallActivityTimerUpdateEvent&) = default;
};

}  // namespace call_activity
