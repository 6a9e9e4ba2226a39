#pragma once
// The team filter panel's state holder: the stored teams at once, then the list after
// a synchronisation with the back end. One per panel; a load or refresh that finds one
// running is dropped.

#include <QString>
#include <memory>
#include <vector>

#include "core/bloc/bloc.h"
#include "features/contacts/data/team_chain.h"

namespace contacts {

namespace teams {
struct LoadTeams {
  friend bool operator==(const LoadTeams&, const LoadTeams&) = default;
};
struct RefreshTeams {
  friend bool operator==(const RefreshTeams&, const RefreshTeams&) = default;
};
}  // namespace teams

struct TeamState {
  enum class Kind { TeamInitial, TeamLoading, TeamLoaded, TeamError };
  Kind kind = Kind::TeamInitial;
  std::vector<Team> teams;    // TeamLoaded
  bool isRefreshing = false;  // TeamLoaded
  QString message;            // TeamError

  static TeamState initial() { return {}; }
  static TeamState loading() { return {Kind::TeamLoading, {}, false, {}}; }
  static TeamState loaded(std::vector<Team> teams, bool isRefreshing = false) {
    return {Kind::TeamLoaded, std::move(teams), isRefreshing, {}};
  }
  static TeamState error(QString message) { return {Kind::TeamError, {}, false, std::move(message)}; }
  bool is(Kind k) const { return kind == k; }
  TeamState copyWith(bool refreshing) const {
    TeamState s = *this;
    s.isRefreshing = refreshing;
    return s;
  }
  friend bool operator==(const TeamState&, const TeamState&) = default;
};

class TeamBloc : public core::bloc::Bloc<TeamState> {
 public:
  // Both use cases over one chain of the given storage (the program's when none).
  explicit TeamBloc(std::shared_ptr<TeamChain> chain = nullptr, QObject* parent = nullptr);
  bool isLoading() const { return isLoading_; }

 private:
  QCoro::Task<> onLoadTeams();
  QCoro::Task<> onRefreshTeams();
  // Synchronises, then shows the stored teams; false when the holder was closed meanwhile.
  QCoro::Task<bool> syncThenShow(core::LifetimeGuard alive);
  std::shared_ptr<TeamChain> chain_;
  TeamGetUseCase get_;
  TeamSyncUseCase sync_;
  bool isLoading_ = false;
};

}  // namespace contacts
