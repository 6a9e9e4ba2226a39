/*
 * Runs the team panel's two requests over one shared TeamChain: a load shows the stored teams at
 * once and then synchronises, a refresh marks the shown list as refreshing and then synchronises.
 * Both end in syncThenShow, which reads the store again once the sync is done. They share
 * isLoading_, so whichever starts first makes the other drop out, and each clears it at its end
 * unless the holder was closed meanwhile.
 */
#include "features/contacts/presentation/bloc/team_bloc.h"

#include "app_storage/storage_console.h"

namespace contacts {

namespace {
void say(const QString& line) { app_storage::console::print(QStringLiteral("[TeamBloc] ") + line); }
// Called while chain_ is initialised. chain_ is declared ahead of get_ and sync_, so both use
// cases receive the resolved chain and not the null a caller may have passed.
std::shared_ptr<TeamChain> orProgram(std::shared_ptr<TeamChain> chain) {
  return chain ? chain : std::make_shared<TeamChain>(app_storage::AppStorage::instance());
}
}  // namespace

TeamBloc::TeamBloc(std::shared_ptr<TeamChain> chain, QObject* parent)
    : Bloc(TeamState::initial(), parent), chain_(orProgram(std::move(chain))), get_(chain_), sync_(chain_) {
  on<teams::LoadTeams>([this](teams::LoadTeams) { return onLoadTeams(); });
  on<teams::RefreshTeams>([this](teams::RefreshTeams) { return onRefreshTeams(); });
}

QCoro::Task<> TeamBloc::onLoadTeams() {
  if (isLoading_) {
    say(QStringLiteral("Load teams already in progress, skipping"));
    co_return;
  }
  isLoading_ = true;
  say(QStringLiteral("Loading teams"));
  auto alive = guard();
  const auto keep = chain_;  // the chain outlives a holder destroyed meanwhile
  std::optional<QString> failure;
  try {
    emit(TeamState::loading());
    std::vector<Team> stored = co_await get_.first();
    if (!alive) co_return;  // closed: nothing more is emitted or read
    say(QStringLiteral("Emitting teams from local storage"));
    emit(TeamState::loaded(std::move(stored)));
    if (!co_await syncThenShow(alive)) co_return;
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  if (failure) {
    say(QStringLiteral("Error loading teams: ") + *failure);
    if (alive) emit(TeamState::error(*failure));
  }
  if (!alive) co_return;
  isLoading_ = false;
  say(QStringLiteral("Load completed, isLoading set to false"));
}

// The guard is tested after each await, because the holder may be closed while this is suspended.
// A false result tells the caller to leave at once without touching a member, isLoading_ included.
QCoro::Task<bool> TeamBloc::syncThenShow(core::LifetimeGuard alive) {
  say(QStringLiteral("Starting team sync"));
  co_await sync_.execute();
  if (!alive) co_return false;
  say(QStringLiteral("Team sync completed"));
  std::vector<Team> synced = co_await get_.first();
  if (!alive) co_return false;
  say(QStringLiteral("Emitting updated teams after sync"));
  emit(TeamState::loaded(std::move(synced)));
  co_return true;
}

QCoro::Task<> TeamBloc::onRefreshTeams() {
  if (isLoading_) {
    say(QStringLiteral("Refresh skipped - load in progress"));
    co_return;
  }
  isLoading_ = true;
  auto alive = guard();
  const auto keep = chain_;  // the chain outlives a holder destroyed meanwhile
  std::optional<QString> failure;
  try {
    // Only a loaded list can carry the refreshing mark; from another state nothing changes on
    // screen until the synchronised list arrives.
    if (state().is(TeamState::Kind::TeamLoaded)) emit(state().copyWith(true));
    if (!co_await syncThenShow(alive)) co_return;
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  if (failure) {
    say(QStringLiteral("Refresh error: ") + *failure);
    if (alive && !state().is(TeamState::Kind::TeamLoaded)) emit(TeamState::error(*failure));
  }
  if (!alive) co_return;
  isLoading_ = false;
  say(QStringLiteral("Refresh completed, isLoading set to false"));
}

}  // namespace contacts
