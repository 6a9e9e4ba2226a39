/*
 * Serves colleagues from a stored file and a back-end service, with the file as the lasting
 * source. A list stream follows a live window over the file, while one server page is fetched
 * beside it; that page is saved, which makes the window read again, and both sides share a flag
 * telling who answered first. Filtered reads and the synchronisation await the server directly and
 * hand its page to the same save path. Window reads run on a worker connection, so the coroutines
 * check after each wait whether their receiver still exists.
 */
#include "features/contacts/data/teammate_data_sources.h"

#include <QCoreApplication>
#include <QPointer>

#include "app_storage/realm_storage/teammates/models/r_teammate.h"
#include "app_storage/storage_console.h"
#include "core/coro/lifetime.h"

namespace contacts {

namespace console = app_storage::console;
using object_db::Case;
using object_db::Filter;

namespace {

QString what(const std::exception& e) { return QString::fromUtf8(e.what()); }

// Keeps the order and number of the input, duplicates included; merging by id is left to the save.
std::vector<RTeammate> toRecords(const std::vector<Teammate>& teammates) {
  std::vector<RTeammate> out;
  out.reserve(teammates.size());
  for (const Teammate& t : teammates) out.push_back(app_storage::RTeammate::fromEntity(t));
  return out;
}

// The rest of a remote read that may outlive the stream and the repository: the page
// is stored when it arrives, and passed on only while it is still the first answer.
struct Race {
  // Set by the first answer to reach the stream, be it a list or an error, from the window or from
  // the server. It is shared because either side may outlast the other.
  bool decided = false;
};

// Takes shared ownership of both data sources and only a guarded pointer to the stream, so closing
// the list neither stops the save nor leaves a dangling receiver.
QCoro::Task<> remoteIntoStream(std::shared_ptr<TeammateRemoteDataSource> remote,
                               std::shared_ptr<TeammateLocalDataSourceImpl> local, TeammateQuery query,
                               QPointer<TeammateListStream> out, std::shared_ptr<Race> race) {
  try {
    std::vector<Teammate> page = co_await remote->getTeammates(query);
    // The records are a separate copy because the save consumes them, while the page itself may
    // still be passed on below.
    std::vector<RTeammate> records = toRecords(page);
    co_await local->saveTeammates(std::move(records));
    // Checked only after the save, since the stream may have gone or the window may have answered
    // during either wait. If the window was first, the page reaches the listener through the
    // window's next read instead.
    if (out && !race->decided) {
      race->decided = true;
      out->add(page);
    }
  } catch (const std::exception& e) {
    // A failed fetch or save is shown only while nothing else has answered; once the window has
    // delivered, the error is dropped without a message.
    if (out && !race->decided) {
      race->decided = true;
      console::print(QStringLiteral("[TeammateRepositoryImpl] Error getting teammates: ") + what(e));
      out->addError(what(e));
    }
  }
}

}  // namespace

// Turns a stream into a single awaited answer: the first list is returned, or the first error is
// raised as a runtime_error. The coroutine owns the stream while it waits, so the stream cannot
// vanish before it answers.
QCoro::Task<std::vector<Teammate>> firstListOf(std::unique_ptr<TeammateListStream> stream) {
  struct Shared {
    std::optional<std::vector<Teammate>> list;
    std::optional<QString> error;
    std::coroutine_handle<> waiter;
    bool done = false;
  };
  // Held jointly by this coroutine, the slots and the queued call, so each can touch it regardless
  // of which finishes last.
  auto shared = std::make_shared<Shared>();
  TeammateListStream* s = stream.get();
  // Resumed on a later turn of the loop, never inside the stream's own signal.
  auto finish = [shared] {
    // A stream may signal again before the queued resume runs; only the first signal queues one,
    // as a coroutine must not be resumed twice for one wait.
    if (shared->done) return;
    shared->done = true;
    QMetaObject::invokeMethod(
        qApp, [shared] {
          if (auto h = std::exchange(shared->waiter, {})) h.resume();
        },
        Qt::QueuedConnection);
  };
  QObject::connect(s, &TeammateListStream::teammates, s, [shared, finish](const std::vector<Teammate>& l) {
    // The check comes before finish sets the flag, so the first answer is kept: a list followed by
    // an error before the resume still returns the list.
    if (!shared->done) shared->list = l;
    finish();
  });
  QObject::connect(s, &TeammateListStream::failed, s, [shared, finish](const QString& e) {
    if (!shared->done) shared->error = e;
    finish();
  });
  struct Awaiter {
    std::shared_ptr<Shared> shared;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) { shared->waiter = h; }
    void await_resume() const noexcept {}
  };
  Awaiter firstList{shared};  // named: g++ 12 destroys a braced temporary in co_await twice
  co_await firstList;
  // Deletion is left to the event loop, and release comes first so that the unique_ptr does not
  // delete the stream as well.
  stream.release()->deleteLater();
  if (shared->error) throw std::runtime_error(shared->error->toStdString());
  co_return std::move(*shared->list);
}

// Limit and search travel as arguments of their own, the rest inside the filters. Roles go out as
// given, whereas the file's filter upper-cases them.
QCoro::Task<std::vector<Teammate>> TeammateRemoteDataSourceImpl::getTeammates(TeammateQuery query) {
  services::TeammateService::Filters filters;
  filters.offset = query.offset;
  filters.roles = query.roles;
  filters.teamIds = query.teamIds;
  const std::vector<TeammateModel> models = co_await service_->fetchTeammates(query.limit, query.search, filters);
  std::vector<Teammate> out;
  out.reserve(models.size());
  for (const TeammateModel& m : models) out.push_back(m.toEntity());
  co_return out;
}

// Both triggers lead to the same read. The first one is queued so that whoever makes the window
// can connect to its signals before anything is delivered, and it is dropped if the window is
// destroyed before that turn.
TeammateRecordWindow::TeammateRecordWindow(app_storage::AppStorage& storage, TeammateQuery query, QObject* parent)
    : QObject(parent), storage_(storage), query_(std::move(query)) {
  storage_.getTeammates().observe(this, [this] { core::spawn(publish(), "teammate window"); });
  QMetaObject::invokeMethod(this, [this] { core::spawn(publish(), "teammate window"); }, Qt::QueuedConnection);
}

QCoro::Task<> TeammateRecordWindow::publish() {
  QPointer<TeammateRecordWindow> self = this;
  // Each read takes a number. If a change starts read 2 while read 1 is still waiting, read 1
  // finds the counter at 2 and delivers nothing, whichever of them finishes first.
  const quint64 read = ++reads_;
  std::vector<Teammate> list;
  std::optional<QString> failure;
  try {
    list = co_await TeammateLocalDataSourceImpl::readWindow(storage_, query_);
  } catch (const std::exception& e) {
    failure = what(e);
  }
  // The guarded pointer must be tested first, because the counter is a member and cannot be read
  // once the window is gone.
  if (!self || read != reads_) co_return;  // gone, or a newer read is under way
  if (failure) {
    Q_EMIT failed(*failure);
  } else {
    Q_EMIT teammates(list);
  }
}

// Builds one condition from up to three parts, joined with "and". A missing or empty search, team
// list or role list adds no part, so it widens the result instead of matching nobody. Searching
// "an" with role "admin" requires a match in one of the four text fields and the role "ADMIN".
object_db::Filter TeammateLocalDataSourceImpl::filterOf(const TeammateQuery& q) {
  Filter condition;
  bool any = false;
  auto join = [&](Filter part) {
    // The first part replaces the default filter rather than being joined to it.
    condition = any ? (condition && part) : part;
    any = true;
  };
  if (q.search && !q.search->isEmpty()) {
    const QString& s = *q.search;
    join(Filter::contains(QStringLiteral("firstName"), s, Case::Insensitive) ||
         Filter::contains(QStringLiteral("lastName"), s, Case::Insensitive) ||
         Filter::contains(QStringLiteral("email"), s, Case::Insensitive) ||
         Filter::contains(QStringLiteral("extension"), s, Case::Insensitive));
  }
  if (q.teamIds && !q.teamIds->isEmpty()) {
    // The teams are joined with "or" among themselves before joining the rest, so two ids accept a
    // colleague linked to either one, as member or supervisor.
    std::optional<Filter> teams;
    for (const QString& id : *q.teamIds) {
      Filter one = Filter::listContains(QStringLiteral("teamIds"), id) ||
                   Filter::listContains(QStringLiteral("supervisedTeamIds"), id);
      teams = teams ? (*teams || one) : one;
    }
    join(*teams);
  }
  if (q.roles && !q.roles->isEmpty()) {
    std::vector<object_db::Value> roles;
    for (const QString& r : *q.roles) roles.emplace_back(r.toUpper());
    join(Filter::in(QStringLiteral("role"), std::move(roles)));
  }
  return condition;  // every stored colleague when no part applies
}

// Shared by the live query and the worker read, so both sort alike.
std::vector<object_db::SortKey> TeammateLocalDataSourceImpl::order() {
  return {{QStringLiteral("firstName"), true}, {QStringLiteral("lastName"), true}};
}

object_db::ResultsOf<RTeammate> TeammateLocalDataSourceImpl::query(const TeammateQuery& q) const {
  return storage_.getTeammates().where(filterOf(q)).sorted(order());
}

// The records are turned into plain entities inside the worker's callback, so no database object
// crosses back to the caller. The callback captures the filter and query by value and shares the
// output vector, which is moved out only after the read has finished.
QCoro::Task<std::vector<Teammate>> TeammateLocalDataSourceImpl::readWindow(app_storage::AppStorage& storage,
                                                                         TeammateQuery q) {
  auto out = std::make_shared<std::vector<Teammate>>();
  const Filter filter = filterOf(q);
  // Named: g++ 12 destroys a temporary in a co_await expression twice.
  std::function<void(object_db::Database&)> work = [out, filter, q](object_db::Database& worker) {
    const object_db::ResultsOf<RTeammate> results(worker.where(RTeammate::schema().name(), filter).sorted(order()));
    // The page is cut after filtering and sorting, so offset and limit count matching colleagues,
    // not stored ones.
    for (const RTeammate& r : results.list(q.offset, q.limit)) out->push_back(r.toTeammate());
  };
  co_await storage.teammatesRealm().readOnWorker(std::move(work));
  co_return std::move(*out);
}

std::unique_ptr<TeammateRecordWindow> TeammateLocalDataSourceImpl::getTeammates(const TeammateQuery& q) {
  return std::make_unique<TeammateRecordWindow>(storage_, q);
}

QCoro::Task<void> TeammateLocalDataSourceImpl::saveTeammates(std::vector<RTeammate> records) {
  std::exception_ptr failure;
  try {
    console::print(QStringLiteral("[TeammateLocalDataSource] Starting to save %1 teammates").arg(records.size()));
    // Counted around the save for the log only; both numbers are equal when every record was
    // already stored.
    const qint64 before = storage_.getTeammates().count();
    console::print(QStringLiteral("[TeammateLocalDataSource] Current teammate count: %1").arg(before));
    co_await storage_.saveTeammatesOffLoop(std::move(records));
    const qint64 after = storage_.getTeammates().count();
    console::print(QStringLiteral("[TeammateLocalDataSource] Successfully saved teammates. Count before: %1, Count after: %2")
                       .arg(before)
                       .arg(after));
  } catch (const std::exception& e) {
    console::print(QStringLiteral("[TeammateLocalDataSource] Error saving teammates: ") + what(e) + u'\n' +
                   console::stackTrace());
    failure = std::current_exception();
  }
  // The error is raised again after logging, so callers such as the synchronisation can tell that
  // the page was not stored.
  if (failure) std::rethrow_exception(failure);
  co_return;
}

// Returns at once with a stream that is still silent. The window's first read is queued, so the
// connections below are in place before it can answer.
std::unique_ptr<TeammateListStream> TeammateRepositoryImpl::getTeammates(TeammateQuery query) {
  auto out = std::make_unique<TeammateListStream>();
  auto race = std::make_shared<Race>();
  // The live window: its first list races the server's page; every list it gives after
  // that (the page landing in the file, later synchronisations) follows.
  auto* window = local_->getTeammates(query).release();
  // Ownership passes from the released pointer to the stream, so destroying the stream also ends
  // the live window.
  window->setParent(out.get());
  QPointer<TeammateListStream> target = out.get();
  QObject::connect(window, &TeammateRecordWindow::teammates, out.get(), [target, race](const std::vector<Teammate>& l) {
    // Set on every list, not just the first, so a page arriving later is stored but not delivered
    // a second time.
    race->decided = true;
    if (target) target->add(l);
  });
  QObject::connect(window, &TeammateRecordWindow::failed, out.get(), [target, race](const QString& e) {
    race->decided = true;
    console::print(QStringLiteral("[TeammateRepositoryImpl] Error in local subscription: ") + e);
    if (target) target->addError(e);
  });
  core::spawn(remoteIntoStream(remote_, local_, query, target, race), "teammate page");
  return out;
}

QCoro::Task<std::vector<Teammate>> TeammateRepositoryImpl::getFilteredTeammates(TeammateQuery query) {
  std::vector<Teammate> page = co_await remote_->getTeammates(query);
  // An empty page starts no save.
  if (page.empty()) co_return page;
  // Not waited for: a failed save does not change the answer.
  core::spawn(local_->saveTeammates(toRecords(page)), "filtered teammates save");
  co_return page;
}

QCoro::Task<void> TeammateRepositoryImpl::saveTeammates(std::vector<Teammate> teammates) {
  std::vector<RTeammate> records = toRecords(teammates);
  co_await local_->saveTeammates(std::move(records));
}

// Refreshes the first page and records the outcome in the sync status. A non-empty page is stored
// before the status is marked done, so a failed save cannot leave it marked. An empty page leaves
// the mark alone and answers from the file.
QCoro::Task<std::vector<Teammate>> TeammateRepositoryImpl::syncTeammates(TeammateQuery query) {
  // Held for the whole pass: the state holder that started it may go meanwhile.
  auto self = shared_from_this();
  std::exception_ptr failure;
  std::vector<Teammate> result;
  try {
    // A file without its record gets one, so the first load does not fail on it.
    std::optional<app_storage::RSyncStatus> status = storage_.getSyncStatus();
    if (!status) {
      storage_.initSyncStatus(app_storage::RSyncStatus(storage_.storageSessionId()));
      status = storage_.getSyncStatus();
    }
    // Only the search text is taken from the caller; its offset, limit, roles and teams are not
    // used, so the pass starts at offset 0 with the standard page size.
    const TeammateQuery first{kTeammatePageSize, 0, std::nullopt, query.search, std::nullopt};
    std::vector<Teammate> page = co_await remote_->getTeammates(first);
    if (!page.empty()) {
      std::vector<RTeammate> records = toRecords(page);
      co_await local_->saveTeammates(std::move(records));
      app_storage::RSyncStatus::Fields done;
      done.isTeammateSyncedOnce = true;
      done.teammateLastSyncTimestamp = app_storage::syncTimeText(core::DateTime::now());
      storage_.saveSyncStatus(app_storage::RSyncStatus(status->id(), done));
      result = std::move(page);
    } else {
      result = co_await local_->readWindow(first);
    }
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (failure) {
    // Has its own try so that a failing status write is only printed and the caller still receives
    // the original error.
    try {
      app_storage::RSyncStatus::Fields notDone;
      notDone.isTeammateSyncedOnce = false;
      const auto stored = storage_.getSyncStatus();
      storage_.saveSyncStatus(app_storage::RSyncStatus(stored ? stored->id() : storage_.storageSessionId(), notDone));
    } catch (const std::exception& e) {
      console::print(QStringLiteral("[TeammateRepositoryImpl] Error saving the sync status: ") + what(e));
    }
    std::rethrow_exception(failure);
  }
  co_return result;
}

// The storage is held by reference throughout the chain, so it must outlive the repository and the
// streams made from it.
std::shared_ptr<TeammateRepository> makeTeammateRepository(app_storage::AppStorage& storage) {
  auto remote = std::make_shared<TeammateRemoteDataSourceImpl>(std::make_shared<services::TeammateService>());
  auto local = std::make_shared<TeammateLocalDataSourceImpl>(storage);
  return std::make_shared<TeammateRepositoryImpl>(std::move(remote), std::move(local), storage);
}

}  // namespace contacts
