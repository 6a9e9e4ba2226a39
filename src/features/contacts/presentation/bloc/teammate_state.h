#pragma once
// The events and states of the colleague list's state holder. Teams are held as team
// values; colleagues compare field by field, so a list holding a colleague with a new
// presence status is a new state.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "entities/team.h"
#include "features/contacts/domain/teammate_use_cases.h"

namespace contacts {

struct LoadTeammates {
  friend bool operator==(const LoadTeammates&, const LoadTeammates&) = default;
};
struct LoadMoreTeammates {
  friend bool operator==(const LoadMoreTeammates&, const LoadMoreTeammates&) = default;
};
struct OnSearchTeammates {
  QString query;
  friend bool operator==(const OnSearchTeammates&, const OnSearchTeammates&) = default;
};
struct RefreshTeammates {
  friend bool operator==(const RefreshTeammates&, const RefreshTeammates&) = default;
};
struct UpdateTeammates {
  std::vector<Teammate> teammates;
  friend bool operator==(const UpdateTeammates&, const UpdateTeammates&) = default;
};
struct LoadTeams {
  friend bool operator==(const LoadTeams&, const LoadTeams&) = default;
};
struct UpdateTeamFilters {
  std::vector<Team> selectedTeams;
  QStringList selectedRoles;
  friend bool operator==(const UpdateTeamFilters&, const UpdateTeamFilters&) = default;
};
struct TeammatePresenceRequest {
  std::vector<Teammate> teammates;
  friend bool operator==(const TeammatePresenceRequest&, const TeammatePresenceRequest&) = default;
};
struct TeammatePresenceBackgroundRequest {
  std::vector<Teammate> teammates;
  friend bool operator==(const TeammatePresenceBackgroundRequest&, const TeammatePresenceBackgroundRequest&) = default;
};

struct TeammateState {
  enum class Kind { TeammateInitial, TeammateLoading, TeammateLoaded, TeammateError };
  Kind kind = Kind::TeammateInitial;
  std::vector<Team> teams{};
  std::vector<Team> selectedTeams{};
  QStringList selectedRoles{};  // as the filter offers them: "Admin", "Supervisor", "Agent"
  // TeammateLoaded:
  std::vector<Teammate> teammates{};
  bool hasMore = false;  // a further page may exist
  bool isRefreshing = false;
  std::optional<QString> searchQuery{};
  // TeammateError:
  QString message{};

  static TeammateState initial() { return {}; }
  static TeammateState loading() { return TeammateState{Kind::TeammateLoading}; }
  static TeammateState error(QString message) {
    TeammateState s{Kind::TeammateError};
    s.message = std::move(message);
    return s;
  }
  static TeammateState loaded(std::vector<Teammate> teammates, bool hasMore, bool isRefreshing,
                              std::optional<QString> searchQuery, std::vector<Team> teams = {},
                              std::vector<Team> selectedTeams = {}, QStringList selectedRoles = {}) {
    TeammateState s{Kind::TeammateLoaded, std::move(teams), std::move(selectedTeams), std::move(selectedRoles)};
    s.teammates = std::move(teammates);
    s.hasMore = hasMore;
    s.isRefreshing = isRefreshing;
    s.searchQuery = std::move(searchQuery);
    return s;
  }
  bool is(Kind k) const { return kind == k; }
  bool isLoaded() const { return kind == Kind::TeammateLoaded; }

  // The changes of copyWith: an absent value keeps the current one (so searchQuery can
  // be set to the empty text, never back to none).
  struct Changes {
    std::optional<std::vector<Team>> teams{};
    std::optional<std::vector<Team>> selectedTeams{};
    std::optional<QStringList> selectedRoles{};
    std::optional<std::vector<Teammate>> teammates{};
    std::optional<bool> hasMore{};
    std::optional<bool> isRefreshing{};
    std::optional<QString> searchQuery{};
  };
  TeammateState copyWith(Changes c) const {
    TeammateState s = *this;
    if (c.teams) s.teams = std::move(*c.teams);
    if (c.selectedTeams) s.selectedTeams = std::move(*c.selectedTeams);
    if (c.selectedRoles) s.selectedRoles = std::move(*c.selectedRoles);
    if (c.teammates) s.teammates = std::move(*c.teammates);
    if (c.hasMore) s.hasMore = *c.hasMore;
    if (c.isRefreshing) s.isRefreshing = *c.isRefreshing;
    if (c.searchQuery) s.searchQuery = std::move(*c.searchQuery);
    return s;
  }
  friend bool operator==(const TeammateState&, const TeammateState&) = default;
};

// A page of 1000 or more may have a next one.
inline bool pageHasMore(size_t size) { return size >= size_t(kTeammatePageSize); }

}  // namespace contacts
