#pragma once
// The colleague list's state holder: synchronises the company's users into the
// teammates file, pages through the stored list 1000 at a time, searches, filters by
// team and role, refreshes, and keeps every listed colleague's presence status in step
// with the presence source. Loading handlers are guarded by one in-progress flag (an
// event that finds it set is dropped); a search overrides it. A list is emitted only
// while no newer search or load has started, so the last request's list is what shows.

#include <QPointer>
#include <functional>
#include <memory>

#include "core/bloc/bloc.h"
#include "features/contacts/data/team_chain.h"
#include "features/contacts/domain/presence_source.h"
#include "features/contacts/presentation/bloc/teammate_state.h"

namespace contacts {

struct TeammateBlocPorts {
  app_storage::AppStorage* storage = nullptr;  // the program's when none
  // Each use case's own chain (the program's over the storage when none).
  std::shared_ptr<TeammateRepository> syncRepository;
  std::shared_ptr<TeammateRepository> getRepository;
  std::shared_ptr<TeamChain> teams;
  PresenceSource* presence = nullptr;  // no presence dots follow without one
  // PresenceService.queryUserPresencesStatus (the program's when none).
  std::function<QCoro::Task<std::vector<graphql::UserPresenceStatus>>(QStringList)> queryPresence;
  std::function<bool()> isLoggedIn;  // ServiceClient::isLoggedIn when none
};

class TeammateBloc : public core::bloc::Bloc<TeammateState> {
 public:
  explicit TeammateBloc(TeammateBlocPorts ports = {}, QObject* parent = nullptr);

  // The unfiltered list of the first load that returned; empty before.
  const std::vector<Teammate>& allTeammates() const { return allTeammates_; }
  // A search with text is the current view.
  bool isSearching() const { return isSearching_; }
  // The list is shown with a team or role filter.
  bool hasActiveFilters() const {
    return state().isLoaded() && (!state().selectedTeams.empty() || !state().selectedRoles.isEmpty());
  }
  bool isLoading() const { return isLoading_; }

 protected:
  void onClose() override;

 private:
  QCoro::Task<> onLoadTeammates();
  QCoro::Task<> onLoadMoreTeammates();
  QCoro::Task<> onSearchTeammates(QString query);
  QCoro::Task<> onRefreshTeammates();
  void onUpdateTeammates(const UpdateTeammates& e);
  QCoro::Task<> onLoadTeams();
  QCoro::Task<> onUpdateTeamFilters(UpdateTeamFilters e);
  void onTeammatePresenceRequest(const TeammatePresenceRequest& e);
  QCoro::Task<> onTeammatePresenceBackgroundRequest(TeammatePresenceBackgroundRequest e);
  void onPresenceChanged();

  TeammateBlocPorts ports_;
  TeammateSyncUseCase sync_;
  TeammateGetUseCase get_;
  QPointer<PresenceSource> presence_;
  QMetaObject::Connection presenceSubscription_;
  bool isLoading_ = false;
  std::vector<Teammate> allTeammates_;
  bool isSearching_ = false;
  // Raised by every request that produces a list; a list whose request is older than the
  // latest is not emitted.
  quint64 generation_ = 0;
};

}  // namespace contacts
