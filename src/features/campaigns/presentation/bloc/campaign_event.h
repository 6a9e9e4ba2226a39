/*
 * Plain values that carry a user's action to the campaign list: filters for a load or an update, a
 * campaign id for a start or stop, a text for a search. The defaulted comparisons go member by
 * member, so two events of a type without members are equal.
 */
#pragma once
// What the campaign list page, its filter sheet and the list's rows send.

#include "features/campaigns/presentation/bloc/campaign_state.h"

namespace campaigns {

struct LoadCampaigns {
  CampaignFilters filters;
  friend bool operator==(const LoadCampaigns&, const LoadCampaigns&) = default;
};
struct UpdateFilters {
  CampaignFilters filters;
  friend bool operator==(const UpdateFilters&, const UpdateFilters&) = default;
};
struct ClearFilters {
  friend bool operator==(const ClearFilters&, const ClearFilters&) = default;
};
struct ResetFilters {
  friend bool operator==(const ResetFilters&, const ResetFilters&) = default;
};
struct StartCampaign {
  QString campaignId;
  friend bool operator==(const StartCampaign&, const StartCampaign&) = default;
};
struct StopCampaign {
  QString campaignId;
  friend bool operator==(const StopCampaign&, const StopCampaign&) = default;
};
// The next offset is not carried here, as the bloc keeps it.
struct LoadMoreCampaigns {
  friend bool operator==(const LoadMoreCampaigns&, const LoadMoreCampaigns&) = default;
};
struct SearchEvent {
  QString search;
  friend bool operator==(const SearchEvent&, const SearchEvent&) = default;
};

}  // namespace campaigns
