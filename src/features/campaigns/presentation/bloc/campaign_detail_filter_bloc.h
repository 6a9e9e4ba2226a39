/*
 * Holds the tab choice as three flags, which the detail bloc reads through the query methods
 * before it shows a list. Each event replaces the whole state with one built by a factory, so
 * exactly one flag is set at a time. The choice loads nothing by itself: the sender must also give
 * the detail bloc the matching load event.
 */
#pragma once
// Which tab of a campaign's detail is selected: Live, Past or Upcoming.

#include "core/bloc/bloc.h"

namespace campaigns {

struct CampaignDetailFilterState {
  enum class Kind { InitialFilterState, LiveState, PastState, UpcomingState };
  Kind kind = Kind::InitialFilterState;
  // Live is chosen from the start, so isLiveState() is true before any event, although kind is
  // still InitialFilterState.
  bool isLive = true;
  bool isPast = false;
  bool isUpcoming = false;

  static CampaignDetailFilterState live() { return {Kind::LiveState, true, false, false}; }
  static CampaignDetailFilterState past() { return {Kind::PastState, false, true, false}; }
  static CampaignDetailFilterState upcoming() { return {Kind::UpcomingState, false, false, true}; }

  // Compared by the three flags: the initial state equals Live.
  friend bool operator==(const CampaignDetailFilterState& a, const CampaignDetailFilterState& b) {
    return a.isLive == b.isLive && a.isPast == b.isPast && a.isUpcoming == b.isUpcoming;
  }
};

// Selects Live despite the word All in its name; the handler emits live().
struct OnAllFilterEvent {
  friend bool operator==(const OnAllFilterEvent&, const OnAllFilterEvent&) = default;
};
struct OnPastFilterEvent {
  friend bool operator==(const OnPastFilterEvent&, const OnPastFilterEvent&) = default;
};
struct OnUpcomingFilterEvent {
  friend bool operator==(const OnUpcomingFilterEvent&, const OnUpcomingFilterEvent&) = default;
};

class CampaignDetailFilterBloc : public core::bloc::Bloc<CampaignDetailFilterState> {
 public:
  explicit CampaignDetailFilterBloc(QObject* parent = nullptr) : Bloc(CampaignDetailFilterState{}, parent) {
    on<OnAllFilterEvent>([this](const OnAllFilterEvent&) { emit(CampaignDetailFilterState::live()); });
    on<OnPastFilterEvent>([this](const OnPastFilterEvent&) { emit(CampaignDetailFilterState::past()); });
    on<OnUpcomingFilterEvent>([this](const OnUpcomingFilterEvent&) { emit(CampaignDetailFilterState::upcoming()); });
  }

  bool isLiveState() const { return state().isLive; }
  bool isPastState() const { return state().isPast; }
  bool isUpcomingState() const { return state().isUpcoming; }
};

}  // namespace campaigns
