/*
 * Brings the fetched teams into storage and streams the stored list to listeners. A sync fetches,
 * saves through the local data source and then records its time, in that order. Streams are fed
 * from storage rather than from the fetch, and send the full list each time.
 */
#include "features/contacts/data/team_data_sources.h"

#include "app_storage/storage_console.h"

namespace contacts {

QCoro::Task<std::vector<RTeam>> TeamRemoteDataSourceImpl::fetchTeams() {
  const std::vector<Team> fetched = co_await service_->fetchTeams();
  std::vector<RTeam> out;
  out.reserve(fetched.size());
  for (const Team& t : fetched) out.emplace_back(t.id, t.name);
  co_return out;
}

TeamsStream::TeamsStream(app_storage::AppStorage& storage, QObject* parent) : QObject(parent), storage_(storage) {
  storage_.getTeams().observe(this, [this] { publish(); });
  // Queued so that the creator can connect first; emitted straight from the constructor, the
  // opening list would reach nobody.
  QMetaObject::invokeMethod(this, [this] { publish(); }, Qt::QueuedConnection);
}

void TeamsStream::publish() { Q_EMIT teams(storage_.getTeams().list()); }

QCoro::Task<void> TeamLocalDataSourceImpl::saveTeams(std::vector<RTeam> teams) {
  storage_.saveTeams(teams);
  co_return;
}

std::unique_ptr<TeamsStream> TeamLocalDataSourceImpl::getTeams() { return std::make_unique<TeamsStream>(storage_); }

QCoro::Task<void> TeamRepositoryImpl::saveTeams(std::vector<RTeam> teams) { co_await local_.saveTeams(std::move(teams)); }

QCoro::Task<void> TeamRepositoryImpl::syncTeams() {
  std::exception_ptr failure;
  try {
    const auto stored = storage_.getSyncStatus();
    std::vector<RTeam> teams = co_await remote_.fetchTeams();
    co_await local_.saveTeams(std::move(teams));
    // Reached only after both the fetch and the save went through, so a failure in either leaves
    // the stored sync status as it was.
    app_storage::RSyncStatus::Fields done;
    done.isTeamSyncedOnce = true;
    done.teamLastSyncTimestamp = app_storage::syncTimeText(core::DateTime::now());
    storage_.saveSyncStatus(app_storage::RSyncStatus(stored ? stored->id() : QString(), done));
  } catch (const std::exception& e) {
    app_storage::console::print(QStringLiteral("[TeamRepository] Error syncing teams: ") + QString::fromUtf8(e.what()) +
                                u'\n' + app_storage::console::stackTrace());
    // The error is kept so that it can be printed here and still reach the caller. Something
    // thrown that does not derive from std::exception passes this handler by and leaves unprinted.
    failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace contacts
