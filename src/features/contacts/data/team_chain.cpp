/*
 * Fetches teams from the teammate service, and reads one list off the stored teams' stream as
 * plain values. For the latter a signal is made awaitable: the slot puts the first list in shared
 * state and queues the resume, and the coroutine then drops the stream and converts the records.
 */
#include "features/contacts/data/team_chain.h"

#include <QCoreApplication>

#include "services/teammate_service.h"

namespace contacts {

QCoro::Task<std::vector<Team>> ServiceTeamFetcher::fetchTeams() {
  services::TeammateService service;
  co_return co_await service.fetchTeams();
}

QCoro::Task<std::vector<Team>> firstTeamsOf(TeamRepositoryImpl& repository) {
  struct Shared {
    std::optional<std::vector<RTeam>> records;
    std::coroutine_handle<> waiter;
  };
  auto shared = std::make_shared<Shared>();
  // Ownership leaves the unique_ptr here; deleteLater below ends the stream once its first list
  // has come.
  TeamsStream* stream = repository.getTeams().release();
  // The first list only; the coroutine goes on after the stream's signal has returned.
  QObject::connect(stream, &TeamsStream::teams, stream, [shared, stream](const std::vector<RTeam>& list) {
    if (shared->records) return;
    shared->records = list;
    QObject::disconnect(stream, &TeamsStream::teams, nullptr, nullptr);
    QMetaObject::invokeMethod(
        qApp, [shared] {
          // The handle is emptied before resuming, so it cannot be resumed a second time.
          if (auto h = std::exchange(shared->waiter, {})) h.resume();
        },
        Qt::QueuedConnection);
  });
  struct Awaiter {
    std::shared_ptr<Shared> shared;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) { shared->waiter = h; }
    void await_resume() const noexcept {}
  };
  Awaiter firstList{shared};  // named: g++ 12 destroys a braced temporary in co_await twice
  co_await firstList;
  stream->deleteLater();
  std::vector<Team> out;
  // The records are set by now, since only the slot that stores them queues the resume.
  out.reserve(shared->records->size());
  for (const RTeam& r : *shared->records) out.push_back(Team{r.id(), r.name()});
  co_return out;
}

}  // namespace contacts
