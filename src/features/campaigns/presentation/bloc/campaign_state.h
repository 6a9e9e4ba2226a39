#pragma once
// The states of the campaign list. Every state carries the filters of its load.

#include "core/time/date_time.h"
#include "entities/campaign.h"

#include <QString>
#include <optional>
#include <vector>

namespace campaigns {

struct CampaignFilters {
  std::optional<bool> isAll;  // "All" chosen in the sheet; never sent
  std::optional<bool> isActive;
  std::optional<bool> isDraft;
  std::optional<QString> search;
  std::optional<core::DateTime> startDate;
  std::optional<core::DateTime> endDate;
  friend bool operator==(const CampaignFilters&, const CampaignFilters&) = default;
};

struct CampaignState {
  enum class Kind { CampaignInitial, CampaignLoading, CampaignLoaded, CampaignError };
  Kind kind = Kind::CampaignInitial;
  CampaignFilters filters;
  std::vector<entities::Campaign> campaignList;  // CampaignLoaded
  QString message;                               // CampaignError

  static CampaignState initial() { return {}; }
  static CampaignState loading(CampaignFilters f) { return {Kind::CampaignLoading, std::move(f), {}, {}}; }
  static CampaignState loaded(std::vector<entities::Campaign> list, CampaignFilters f) {
    return {Kind::CampaignLoaded, std::move(f), std::move(list), {}};
  }
  static CampaignState error(QString message, CampaignFilters f) { return {Kind::CampaignError, std::move(f), {}, std::move(message)}; }

  bool is(Kind k) const { return kind == k; }

  // The same list with the given filters; unset arguments keep the current values.
  CampaignState copyWith(const CampaignFilters& f = {}) const {
    CampaignState s = *this;
    if (f.isAll) s.filters.isAll = f.isAll;
    if (f.isActive) s.filters.isActive = f.isActive;
    if (f.isDraft) s.filters.isDraft = f.isDraft;
    if (f.search) s.filters.search = f.search;
    if (f.startDate) s.filters.startDate = f.startDate;
    if (f.endDate) s.filters.endDate = f.endDate;
    return s;
  }

  // Initial and Loading compare by their filters, Loaded also by the list, Error by
  // its message.
  friend bool operator==(const CampaignState& a, const CampaignState& b) {
    if (a.kind != b.kind || a.filters != b.filters) return false;
    if (a.kind == Kind::CampaignLoaded) return a.campaignList == b.campaignList;
    if (a.kind == Kind::CampaignError) return a.message == b.message;
    return true;
  }
};

}  // namespace campaigns
