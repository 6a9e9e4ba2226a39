#pragma once
// Which of the Live Feed tab's four filters is selected. The kind, not only the
// flags, is what the live feed and the empty-list message read; the initial state
// counts as All everywhere.

#include "core/bloc/bloc.h"

namespace live_feed {

enum class LiveFeedFilterKind { Initial, All, Waiting, Ongoing, MyCalls };

struct LiveFeedFilterState {
  LiveFeedFilterKind kind = LiveFeedFilterKind::Initial;
  bool isAll = true;
  bool isWaiting = false;
  bool isOngoing = false;
  bool isMyCalls = false;

  static LiveFeedFilterState of(LiveFeedFilterKind kind);
  // All or the initial state.
  bool countsAsAll() const { return kind == LiveFeedFilterKind::All || kind == LiveFeedFilterKind::Initial; }
  friend bool operator==(const LiveFeedFilterState&, const LiveFeedFilterState&) = default;
};

struct LiveFeedFilterEvent {
  friend bool operator==(const LiveFeedFilterEvent&, const LiveFeedFilterEvent&) = default;
};
struct OnAllLiveFeedFilterEvent {
  friend bool operator==(const OnAllLiveFeedFilterEvent&, const OnAllLiveFeedFilterEvent&) = default;
};
struct OnWaitingLiveFeedFilterEvent {
  friend bool operator==(const OnWaitingLiveFeedFilterEvent&, const OnWaitingLiveFeedFilterEvent&) = default;
};
struct OnGoingLiveFeedFilterEvent {
  friend bool operator==(const OnGoingLiveFeedFilterEvent&, const OnGoingLiveFeedFilterEvent&) = default;
};
struct OnMyCallsLiveFeedFilterEvent {
  friend bool operator==(const OnMyCallsLiveFeedFilterEvent&, const OnMyCallsLiveFeedFilterEvent&) = default;
};

class LiveFeedFilterBloc : public core::bloc::Bloc<LiveFeedFilterState> {
 public:
  explicit LiveFeedFilterBloc(QObject* parent = nullptr);
};

}  // namespace live_feed
