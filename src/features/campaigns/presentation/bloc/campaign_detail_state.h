/*
 * Carries the detail lists from the bloc to its page, and the page's requests and pushed calls to
 * the bloc. A factory fills the one payload its kind uses and leaves the rest empty, so a newly
 * built state also drops the former list and message. Load and stop events name a campaign, socket
 * events carry one pushed call for merging, and the monitor, whisper and barge event names the
 * call to join.
 */
#pragma once
// The states and events of a campaign's detail lists.

#include "entities/campaign_call.h"
#include "entities/upcoming_call.h"

#include <QString>
#include <vector>

namespace campaigns {

struct CampaignDetailState {
  enum class Kind {
    CampaignDetailInitial,
    CampaignDetailLoading,
    CampaignDetailLiveLoaded,
    CampaignDetailPastLoaded,
    CampaignDetailUpcomingLoaded,
    MWBCampaignError,
  };
  Kind kind = Kind::CampaignDetailInitial;
  // Filled by live() and past(); the loading, upcoming and error factories leave it empty.
  std::vector<CampaignCall> callList;
  std::vector<UpcomingCall> upcomingCalls;  // CampaignDetailUpcomingLoaded
  // MWBCampaignError: the refusal. A loaded state: a failed stop, shown once over its list.
  QString message;

  static CampaignDetailState loading() { return {Kind::CampaignDetailLoading, {}, {}, {}}; }
  static CampaignDetailState live(std::vector<CampaignCall> l) { return {Kind::CampaignDetailLiveLoaded, std::move(l), {}, {}}; }
  static CampaignDetailState past(std::vector<CampaignCall> l) { return {Kind::CampaignDetailPastLoaded, std::move(l), {}, {}}; }
  static CampaignDetailState upcoming(std::vector<UpcomingCall> l) {
    return {Kind::CampaignDetailUpcomingLoaded, {}, std::move(l), {}};
  }
  static CampaignDetailState mwbError(QString m) { return {Kind::MWBCampaignError, {}, {}, std::move(m)}; }

  bool is(Kind k) const { return kind == k; }
  bool isLiveOrPast() const { return kind == Kind::CampaignDetailLiveLoaded || kind == Kind::CampaignDetailPastLoaded; }

  friend bool operator==(const CampaignDetailState& a, const CampaignDetailState& b) {
    // The message takes part, so a failed stop gives a state that differs from the same list
    // without a message.
    if (a.kind != b.kind || a.message != b.message) return false;
    // Just the list that the kind uses is compared. Loading and error states have an empty call
    // list, so for them equal kind and message are enough.
    if (a.kind == Kind::CampaignDetailUpcomingLoaded) return a.upcomingCalls == b.upcomingCalls;
    return a.callList == b.callList;
  }
};

struct CampaignDetailLiveEvent {
  QString campaignId;
  friend bool operator==(const CampaignDetailLiveEvent&, const CampaignDetailLiveEvent&) = default;
};
struct CampaignDetailPastEvent {
  QString campaignId;
  friend bool operator==(const CampaignDetailPastEvent&, const CampaignDetailPastEvent&) = default;
};
struct CampaignDetailUpcomingEvent {
  QString campaignId;
  friend bool operator==(const CampaignDetailUpcomingEvent&, const CampaignDetailUpcomingEvent&) = default;
};
// Carries no offset: the bloc works out the next one from its own paging state and the tab it last
// loaded.
struct LoadMoreCampaignCall {
  QString campaignId;
  friend bool operator==(const LoadMoreCampaignCall&, const LoadMoreCampaignCall&) = default;
};
// Sent whichever tab is shown, as its handler counts answered calls before it looks at the tab.
struct CampaignDetailSocketPastEvent {
  QString campaignId;
  CampaignCall call;
  friend bool operator==(const CampaignDetailSocketPastEvent&, const CampaignDetailSocketPastEvent&) = default;
};
struct CampaignDetailSocketLiveEvent {
  QString campaignId;
  CampaignCall call;
  friend bool operator==(const CampaignDetailSocketLiveEvent&, const CampaignDetailSocketLiveEvent&) = default;
};
// A pushed call for the shown campaign; each merges into the list shown when it is
// handled (a copy of the list taken when it was sent would be stale and costly).
struct CampaignDetailSocketUpcomingEvent {
  QString campaignId;
  CampaignCall call;
  friend bool operator==(const CampaignDetailSocketUpcomingEvent&, const CampaignDetailSocketUpcomingEvent&) = default;
};
struct MWBCampaignEvent {
  QString campaignId;  // always ""
  QString mode;        // "Monitor", "Whisper" or "Barge"
  QString callerId;
  QString callerIdName;
  QString callId;
  friend bool operator==(const MWBCampaignEvent&, const MWBCampaignEvent&) = default;
};
struct StopCampaignEvent {
  QString campaignId;
  friend bool operator==(const StopCampaignEvent&, const StopCampaignEvent&) = default;
};

}  // namespace campaigns
