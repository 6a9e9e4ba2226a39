/*
 * Turns the colleague list's events into states by way of the sync and get use cases, the team
 * chain and the presence source. A handler that awaits works on a snapshot of the state taken
 * before the wait and tests its guard after it, since the holder may be gone by then. Loads,
 * searches, refreshes and filter changes take a number from generation_ and show their list only
 * if that number is still the latest. Presence runs as a loop of events: a new list asks for
 * statuses, the source announces changes, and a list that differs comes back as UpdateTeammates.
 */
#include "features/contacts/presentation/bloc/teammate_bloc.h"

#include <QSet>

#include "app_storage/storage_console.h"
#include "features/contacts/data/teammate_data_sources.h"
#include "services/client/service_client.h"
#include "services/presence_service.h"

namespace contacts {

namespace {

void say(const QString& line) { app_storage::console::print(line); }

QString what(const std::exception& e) { return QString::fromUtf8(e.what()); }

// Fills the ports the caller left empty. The storage is settled first because the default
// repositories and team chain are built over it. The sync and get sides each get a repository of
// their own.
TeammateBlocPorts withDefaults(TeammateBlocPorts p) {
  app_storage::AppStorage& storage = p.storage ? *p.storage : app_storage::AppStorage::instance();
  p.storage = &storage;
  if (!p.syncRepository) p.syncRepository = makeTeammateRepository(storage);
  if (!p.getRepository) p.getRepository = makeTeammateRepository(storage);
  if (!p.teams) p.teams = std::make_shared<TeamChain>(storage);
  if (!p.queryPresence)
    p.queryPresence = [](QStringList ids) -> QCoro::Task<std::vector<graphql::UserPresenceStatus>> {
      // The service is a local of the coroutine, so it lives until the awaited query has returned.
      services::PresenceService service;
      co_return co_await service.queryUserPresencesStatus(ids);
    };
  if (!p.isLoggedIn) p.isLoggedIn = [] { return services::ServiceClient::isLoggedIn(); };
  return p;
}

// The result holds a list even when no team is given: two teams give two ids, none gives an empty
// list rather than nullopt.
std::optional<QStringList> idsOf(const std::vector<Team>& teams) {
  QStringList ids;
  for (const Team& t : teams) ids << t.id;
  return ids;
}

}  // namespace

// ports_ is declared before sync_, get_ and presence_, so these read ports that withDefaults has
// already filled. Without a presence source no connection is made, and onPresenceChanged returns
// early.
TeammateBloc::TeammateBloc(TeammateBlocPorts ports, QObject* parent)
    : Bloc(TeammateState::initial(), parent),
      ports_(withDefaults(std::move(ports))),
      sync_(ports_.syncRepository),
      get_(ports_.getRepository),
      presence_(ports_.presence) {
  on<LoadTeammates>([this](LoadTeammates) { return onLoadTeammates(); });
  on<LoadMoreTeammates>([this](LoadMoreTeammates) { return onLoadMoreTeammates(); });
  on<OnSearchTeammates>([this](OnSearchTeammates e) { return onSearchTeammates(e.query); });
  on<RefreshTeammates>([this](RefreshTeammates) { return onRefreshTeammates(); });
  on<UpdateTeammates>([this](const UpdateTeammates& e) { onUpdateTeammates(e); });
  on<LoadTeams>([this](LoadTeams) { return onLoadTeams(); });
  on<UpdateTeamFilters>([this](UpdateTeamFilters e) { return onUpdateTeamFilters(std::move(e)); });
  on<TeammatePresenceRequest>([this](const TeammatePresenceRequest& e) { onTeammatePresenceRequest(e); });
  on<TeammatePresenceBackgroundRequest>(
      [this](TeammatePresenceBackgroundRequest e) { return onTeammatePresenceBackgroundRequest(std::move(e)); });
  if (presence_)
    presenceSubscription_ = QObject::connect(presence_, &PresenceSource::changed, this, [this] { onPresenceChanged(); });
}

// Ends the presence updates at closing, which can come before the object is destroyed and Qt drops
// the connection itself.
void TeammateBloc::onClose() { QObject::disconnect(presenceSubscription_); }

QCoro::Task<> TeammateBloc::onLoadTeammates() {
  if (isLoading_) co_return;
  isLoading_ = true;
  isSearching_ = false;
  auto alive = guard();
  const auto keep = ports_;  // the chains outlive a holder destroyed meanwhile
  // A search started during the await raises generation_ further, so this load then finds its own
  // number outdated and shows neither its list nor its error.
  const quint64 request = ++generation_;
  std::optional<QString> failure;
  try {
    if (allTeammates_.empty()) {
      const std::optional<QString> noSearch;
      std::vector<Teammate> list = co_await sync_.execute(noSearch);
      if (!alive) co_return;
      // Kept even when a newer request has taken over the view: clearing a search later goes back
      // to this list, and the next load shows it without another sync.
      allTeammates_ = list;
      if (request == generation_) {
        emit(TeammateState::loaded(list, false, false, std::nullopt, state().teams));
        // The statuses are asked for through a separate event, so the list is on screen without
        // waiting for them.
        if (!list.empty()) add(TeammatePresenceBackgroundRequest{list});
      }
    } else {
      emit(TeammateState::loaded(allTeammates_, false, false, std::nullopt, state().teams));
      // The complete list was kept as first loaded: the statuses known since go onto it.
      onPresenceChanged();
    }
  } catch (const std::exception& e) {
    failure = what(e);
  }
  if (!alive) co_return;
  if (failure && request == generation_) emit(TeammateState::error(*failure));
  isLoading_ = false;
}

QCoro::Task<> TeammateBloc::onLoadMoreTeammates() {
  if (isLoading_ || !state().isLoaded() || !state().hasMore) co_return;
  isLoading_ = true;
  auto alive = guard();
  const auto keep = ports_;
  // The query, filters and offset come from this snapshot, so the page continues the list it was
  // asked for. With 1000 colleagues listed, the offset is 1000.
  const TeammateState at = state();
  try {
    // Named values only in awaited calls (g++ 12 destroys temporaries there twice).
    std::unique_ptr<TeammateListStream> stream =
        get_.execute(qint64(at.teammates.size()), at.selectedRoles, at.searchQuery, idsOf(at.selectedTeams));
    std::vector<Teammate> page = co_await firstListOf(std::move(stream));
    if (!alive) co_return;
    if (!page.empty()) {
      // Judged by the page as it was read, before repeats are removed: 1000 rows of which 3 are
      // already listed add 997 but still count as a full page.
      const bool more = pageHasMore(page.size());
      // The first list can come in the server's order and later pages in the file's name
      // order, so a page may repeat colleagues already listed: each is listed once.
      QSet<QString> listed;
      for (const Teammate& t : at.teammates) listed.insert(t.id);
      std::vector<Teammate> list = at.teammates;
      for (Teammate& t : page)
        if (!listed.contains(t.id)) list.push_back(std::move(t));
      emit(TeammateState::loaded(std::move(list), more, false, at.searchQuery, at.teams, at.selectedTeams,
                                 at.selectedRoles));
    }
  } catch (const std::exception& e) {
    say(QStringLiteral("Error loading more teammates: ") + what(e));
  }
  if (!alive) co_return;
  isLoading_ = false;
}

// Unlike the other loading handlers, a search does not give way to a running one: it clears the
// flag and goes ahead. The interrupted request is not cancelled; it runs on, and its list is held
// back by the generation check.
QCoro::Task<> TeammateBloc::onSearchTeammates(QString query) {
  if (isLoading_) {
    say(QStringLiteral("[TeammateBloc] Search interrupting current load, query: ") + query);
    isLoading_ = false;
  }
  isSearching_ = true;
  // Raised before the test for empty text, so clearing the search also outdates a search still on
  // its way, whose result would otherwise replace the full list.
  const quint64 request = ++generation_;
  if (query.isEmpty()) {
    isSearching_ = false;
    // No sync is needed, as the complete list is kept in allTeammates_. The query becomes empty
    // text because copyWith cannot set it back to none.
    if (state().isLoaded()) emit(state().copyWith({.teammates = allTeammates_, .searchQuery = QString()}));
    onPresenceChanged();
    co_return;
  }
  isLoading_ = true;
  auto alive = guard();
  const auto keep = ports_;
  const TeammateState at = state();
  const bool loaded = at.isLoaded();
  try {
    const std::optional<QString> search = query;
    std::vector<Teammate> list = co_await sync_.execute(search);
    if (!alive) co_return;
    if (request == generation_) {
      emit(TeammateState::loaded(list, false, false, query, loaded ? at.teams : std::vector<Team>{},
                                 loaded ? at.selectedTeams : std::vector<Team>{},
                                 loaded ? at.selectedRoles : QStringList{}));
      if (!list.empty()) add(TeammatePresenceBackgroundRequest{list});
    }
  } catch (const std::exception&) {
    // A failed search leaves the list as it was.
  }
  if (!alive) co_return;
  isLoading_ = false;
}

// Synchronises first and then reads the first page from the store with the current roles, teams
// and query. The list returned by the sync is dropped, since the page that is shown comes from the
// filtered read.
QCoro::Task<> TeammateBloc::onRefreshTeammates() {
  if (isLoading_) co_return;
  isLoading_ = true;
  if (!state().isLoaded()) {
    isLoading_ = false;
    co_return;
  }
  auto alive = guard();
  const auto keep = ports_;
  const TeammateState at = state();
  std::vector<Team> selected;
  for (const Team& t : at.selectedTeams) selected.push_back(Team{t.id, t.name});
  const QStringList roles = at.selectedRoles;
  // The old list stays visible with its refreshing mark while the sync runs.
  emit(at.copyWith({.isRefreshing = true}));
  const quint64 request = ++generation_;
  std::optional<QString> failure;
  try {
    (void)co_await sync_.execute(at.searchQuery);
    if (!alive) co_return;
    std::unique_ptr<TeammateListStream> stream = get_.execute(0, roles, at.searchQuery, idsOf(selected));
    std::vector<Teammate> page = co_await firstListOf(std::move(stream));
    if (!alive) co_return;
    // If a search or filter change began meanwhile, the page is discarded and that newer request
    // decides what is shown.
    if (request == generation_) {
      const bool more = pageHasMore(page.size());
      emit(TeammateState::loaded(std::move(page), more, false, at.searchQuery, at.teams, selected, roles));
    }
  } catch (const std::exception& e) {
    failure = what(e);
  }
  if (!alive) co_return;
  // The error view is used only when no complete list was ever kept. Otherwise the state is read
  // afresh, since another handler may have replaced it during the wait, and only a loaded state
  // still marked as refreshing is changed.
  if (failure) {
    if (allTeammates_.empty()) {
      emit(TeammateState::error(*failure));
    } else if (state().isLoaded() && state().isRefreshing) {
      emit(state().copyWith({.isRefreshing = false}));  // the list stays, without its spinner
    }
  }
  isLoading_ = false;
}

// Replaces the colleagues while keeping the query, the teams and the filters of a loaded state.
// From another state there is nothing to keep, so the list starts without them.
void TeammateBloc::onUpdateTeammates(const UpdateTeammates& e) {
  const TeammateState& s = state();
  const bool more = pageHasMore(e.teammates.size());
  if (s.isLoaded()) {
    emit(TeammateState::loaded(e.teammates, more, false, s.searchQuery, s.teams, s.selectedTeams, s.selectedRoles));
  } else {
    emit(TeammateState::loaded(e.teammates, more, false, std::nullopt));
  }
}

QCoro::Task<> TeammateBloc::onUpdateTeamFilters(UpdateTeamFilters e) {
  if (!state().isLoaded()) co_return;
  auto alive = guard();
  const auto keep = ports_;
  // Needed beyond the wait: the loading state emitted below carries no teams, filters or query, so
  // the final state is built from this copy and not from state().
  const TeammateState at = state();
  emit(at.copyWith({.selectedTeams = e.selectedTeams, .selectedRoles = e.selectedRoles}));
  emit(TeammateState::loading());
  const quint64 request = ++generation_;
  std::optional<QString> failure;
  try {
    const std::optional<QStringList> roles = e.selectedRoles;
    const std::optional<QStringList> teamIds = idsOf(e.selectedTeams);
    std::vector<Teammate> result = co_await get_.getFilteredTeammates(roles, at.searchQuery, teamIds);
    if (!alive) co_return;
    if (request == generation_) {
      const bool more = pageHasMore(result.size());
      emit(at.copyWith({.selectedTeams = e.selectedTeams,
                        .selectedRoles = e.selectedRoles,
                        .teammates = std::move(result),
                        .hasMore = more}));
    }
  } catch (const std::exception& ex) {
    failure = what(ex);
  }
  // The retry view, not a spinner that never ends.
  if (alive && failure && request == generation_) emit(TeammateState::error(*failure));
}

// Shows the stored teams, synchronises, and shows them again. Only the teams change: when a list
// was loaded, both emissions are built from the snapshot, whose colleagues and filters are kept.
// With no loaded list, the teams are shown beside an empty one.
QCoro::Task<> TeammateBloc::onLoadTeams() {
  if (isLoading_) co_return;
  isLoading_ = true;
  auto alive = guard();
  const auto keep = ports_;
  const TeammateState at = state();
  const bool wasLoaded = at.isLoaded();
  if (wasLoaded) emit(at.copyWith({.isRefreshing = true}));
  auto show = [&](std::vector<Team> teams) {
    if (wasLoaded) {
      emit(at.copyWith({.teams = std::move(teams)}));
    } else {
      emit(TeammateState::loaded({}, false, false, std::nullopt, std::move(teams)));
    }
  };
  std::optional<QString> failure;
  try {
    std::vector<Team> stored = co_await firstTeamsOf(keep.teams->repository);
    if (!alive) co_return;
    show(std::move(stored));
    co_await keep.teams->repository.syncTeams();
    if (!alive) co_return;
    std::vector<Team> synced = co_await firstTeamsOf(keep.teams->repository);
    if (!alive) co_return;
    show(std::move(synced));
  } catch (const std::exception& e) {
    failure = what(e);
  }
  if (!alive) co_return;
  // A list already on show survives the failure and only loses its refreshing mark; the error view
  // appears when there is no loaded list.
  if (failure) {
    say(QStringLiteral("[TeammateBloc] Error loading teams: ") + *failure);
    if (!state().isLoaded()) {
      emit(TeammateState::error(*failure));
    } else if (state().isRefreshing) {
      emit(state().copyWith({.isRefreshing = false}));
    }
  }
  isLoading_ = false;
}

void TeammateBloc::onTeammatePresenceRequest(const TeammatePresenceRequest& e) {
  try {
    add(TeammatePresenceBackgroundRequest{e.teammates});
  } catch (const std::exception& ex) {
    say(QStringLiteral("[TeammateBloc] Error requesting presence status: ") + what(ex));
  }
}

QCoro::Task<> TeammateBloc::onTeammatePresenceBackgroundRequest(TeammatePresenceBackgroundRequest e) {
  QStringList ids;
  for (const Teammate& t : e.teammates) ids << t.id;
  auto alive = guard();
  // Both functions are copied into the coroutine, so they remain valid if the holder and its ports
  // are destroyed during the query.
  const auto query = ports_.queryPresence;
  const auto loggedIn = ports_.isLoggedIn;
  const std::vector<graphql::UserPresenceStatus> statuses = co_await query(ids);
  if (!alive) co_return;
  // The login is checked after the query, because the user may have signed out while it ran. The
  // statuses go to the source and not into the list; its changed signal brings them here through
  // onPresenceChanged.
  if (loggedIn() && presence_) presence_->updatePresenceList(statuses);
}

// Builds the list anew with the statuses the source knows, leaving a colleague without a known
// status untouched. With three listed and one known status, an equal value sends nothing, while a
// different one sends a single UpdateTeammates with all three. Sending only on a difference keeps
// repeated signals from producing events that change nothing.
void TeammateBloc::onPresenceChanged() {
  if (!state().isLoaded() || !presence_) return;
  const std::vector<Teammate>& listed = state().teammates;
  std::vector<Teammate> next;
  next.reserve(listed.size());
  bool differs = false;
  for (const Teammate& t : listed) {
    const auto status = presence_->statusOf(t.id);
    if (!status) {
      next.push_back(t);
      continue;
    }
    differs = differs || *status != t.presenceStatus;
    next.push_back(t.copyWith(*status));
  }
  if (differs) add(UpdateTeammates{std::move(next)});
}

}  // namespace contacts
