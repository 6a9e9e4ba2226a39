/*
 * Turns a pill's event into a newly built filter state. No calls are loaded here, so the tab sends
 * the live feed holder its own event beside it.
 */
#include "features/calls/live_feed/presentation/blocs/live_feed_filter/live_feed_filter_bloc.h"

namespace live_feed {

LiveFeedFilterState LiveFeedFilterState::of(LiveFeedFilterKind kind) {
  LiveFeedFilterState s;
  s.kind = kind;
  // Initial sets isAll too, so the All pill shows as selected before the first tap; the two states
  // still compare unequal by kind.
  s.isAll = kind == LiveFeedFilterKind::Initial || kind == LiveFeedFilterKind::All;
  s.isWaiting = kind == LiveFeedFilterKind::Waiting;
  s.isOngoing = kind == LiveFeedFilterKind::Ongoing;
  s.isMyCalls = kind == LiveFeedFilterKind::MyCalls;
  return s;
}

LiveFeedFilterBloc::LiveFeedFilterBloc(QObject* parent)
    : Bloc(LiveFeedFilterState::of(LiveFeedFilterKind::Initial), parent) {
  on<LiveFeedFilterEvent>([](const LiveFeedFilterEvent&) {});
  on<OnAllLiveFeedFilterEvent>([this](const auto&) { emit(LiveFeedFilterState::of(LiveFeedFilterKind::All)); });
  on<OnWaitingLiveFeedFilterEvent>([this](const auto&) { emit(LiveFeedFilterState::of(LiveFeedFilterKind::Waiting)); });
  on<OnGoingLiveFeedFilterEvent>([this](const auto&) { emit(LiveFeedFilterState::of(LiveFeedFilterKind::Ongoing)); });
  on<OnMyCallsLiveFeedFilterEvent>([this](const auto&) { emit(LiveFeedFilterState::of(LiveFeedFilterKind::MyCalls)); });
}

}  // namespace live_feed
