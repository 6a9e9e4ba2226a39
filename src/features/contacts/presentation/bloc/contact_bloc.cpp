/*
 * Keeps the loaded contacts in memory, ordered by name and searchable, and publishes them through
 * contactsController_. Stored pages, the background sync, paging, filters and server searches all
 * append to the one list in loaded_. Loads, searches and filters take a new generation from
 * overtake(), and late answers compare theirs with isCurrent() before they touch the screen. Sync
 * pages are merged into a copy of the list on a worker and swapped in, so code that changes or
 * reads the list in order calls settleSyncPages() first. Closing cancels the timers and streams
 * and drops what is still being prepared.
 */
#include "features/contacts/presentation/bloc/contact_bloc.h"

#include "features/contacts/domain/review_merge_rules.h"

#include <QCoro/QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <unordered_set>
#include <utility>

#include "app_storage/record_conversions/contact_storage.h"
#include "bloc/feature_restrictions.h"
#include "bloc/service_client_flag.h"
#include "bloc/user_bloc.h"
#include "core/json.h"
#include "core/time/date_time.h"
#include "entities/contact_search.h"
#include "loggers/app_logger.h"
#include "loggers/log_output.h"
#include "services/client/service_client.h"

namespace contacts {

using app_logger::Log;
using Kind = ContactState::Kind;

namespace {

QString num(qint64 v) { return QString::number(v); }
QString yesNo(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }

// "yyyy-MM-ddTHH:mm:ss.SSSZ" of the instant, in UTC.
QString utcMillisText(const core::DateTime& t) {
  // Converted first, because the text ends in a fixed "Z". The fields are padded with zeros: 5
  // March 2024, 9:07:03 and 45 ms in UTC gives 2024-03-05T09:07:03.045Z.
  const core::DateTime u = t.toUtc();
  return QStringLiteral("%1-%2-%3T%4:%5:%6.%7Z")
      .arg(u.year(), 4, 10, QLatin1Char('0'))
      .arg(u.month(), 2, 10, QLatin1Char('0'))
      .arg(u.day(), 2, 10, QLatin1Char('0'))
      .arg(u.hour(), 2, 10, QLatin1Char('0'))
      .arg(u.minute(), 2, 10, QLatin1Char('0'))
      .arg(u.second(), 2, 10, QLatin1Char('0'))
      .arg(u.millisecond(), 3, 10, QLatin1Char('0'));
}

bool isCrm(const std::optional<QString>& v) { return v && v->compare(QStringLiteral("crm"), Qt::CaseInsensitive) == 0; }

// The order of sort keys (names trimmed and lower-cased): by text, missing ones last.
int compareKeys(const std::optional<QString>& a, const std::optional<QString>& b) {
  // Two missing keys are equal, so that LoadedKey goes on to compare the last names of two
  // contacts that both lack a first name.
  if (!a && !b) return 0;
  if (!a) return 1;
  if (!b) return -1;
  return a->compare(*b);
}

}  // namespace

// The storage is settled in the initialiser list because the stored offset and the default
// repositories below depend on it. Without a readable offset record paging starts at 0.
ContactBloc::ContactBloc(bloc::UserBloc* userBloc, ContactBlocDeps deps, QObject* parent)
    : Bloc(ContactState::contactsInitial()),
      userBloc_(userBloc),
      deps_(std::move(deps)),
      storage_(deps_.storage ? *deps_.storage : app_storage::AppStorage::instance()) {
  setParent(parent);
  if (const auto offset = storedOffset()) pageOffset_ = offset->contactOffset().value_or(0);
  auto make = deps_.makeRepository ? deps_.makeRepository
                                   : std::function<std::shared_ptr<ContactRepository>()>(
                                         [s = &storage_] { return makeContactRepository(*s); });
  syncUseCase_ = std::make_unique<ContactSyncUseCase>(make());
  getUseCase_ = std::make_unique<ContactGetUseCase>(make());
  deleteUseCase_ = std::make_unique<ContactDeleteUseCase>(make());
  fetchUseCase_ = std::make_unique<ContactFetchUseCase>(make());

  if (deps_.appEvents) {
    // App events are only translated into the bloc's own events here, so their work runs in the
    // handlers that registerHandlers() sets up.
    appEventsSub_ = connect(deps_.appEvents, &bloc::AppEventStream::event, this, [this](const bloc::AppEventEnvelope& e) {
      if (e.as<bloc::AppProductTypeChangedEvent>()) add(ClearCacheAndLoadEvent{});
      else if (e.as<bloc::AppStartContactSyncEvent>()) add(StartSyncEvent{});
    });
  }
  registerHandlers();
  periodicTimer_ = core::time::repeating(kPeriodicInterval, this, [this] {
    // A tick does nothing before onStartSync() has run, and again after a cache clear until the
    // sync is started anew.
    if (isClosed() || !loggedIn() || !connected() || !isSyncStarted_) return;
    if (appActive()) add(PeriodicFetchEvent{});
  });
  if (deps_.connectivity) {
    connectivitySub_ = connect(deps_.connectivity, &sip::ConnectivitySource::statusChanged, this,
                               [this](bool online) { onConnectivity(online); });
  }
}

// Closed while this class's members and its onClose() still exist; a virtual call made from the
// base destructor would no longer reach them.
ContactBloc::~ContactBloc() { close(); }

void ContactBloc::registerHandlers() {
  on<ClearCacheAndLoadEvent>([this](ClearCacheAndLoadEvent) -> QCoro::Task<> { return onClearCacheAndLoad(); });
  on<StartSyncEvent>([this](const StartSyncEvent&) { onStartSync(); });
  on<LoadEvent>([this](const LoadEvent&) { onLoad(); });
  on<ResetLoaderEvent>([this](const ResetLoaderEvent&) { isLoading_ = false; });
  on<SearchEvent>([this](const SearchEvent& e) { onSearch(e); });
  on<SearchCancelEvent>([this](const SearchCancelEvent&) {
    // Takes a new generation at once, so that a search answer arriving before the queued LoadEvent
    // is handled is already out of date.
    overtake();
    add(LoadEvent{});
  });
  on<DeleteContactEvent>([this](DeleteContactEvent e) -> QCoro::Task<> { return onDelete(std::move(e)); });
  on<LoadMoreEvent>([this](LoadMoreEvent) -> QCoro::Task<> { return onLoadMore(); });
  on<PeriodicFetchEvent>([this](const PeriodicFetchEvent&) { onPeriodicFetch(); });
  on<UpdateContactFilters>([this](const UpdateContactFilters& e) { onUpdateFilters(e); });
}

bool ContactBloc::privateAndSharedOnly() const {
  // An injected rule decides alone; the user's restrictions are read only without one. True means
  // that publish() withholds CRM contacts.
  if (deps_.privateAndSharedOnly) return deps_.privateAndSharedOnly();
  if (!userBloc_) return true;  // no user: no CRM access
  return bloc::FeatureRestrictions::isFeatureRestricted(*userBloc_, bloc::RestrictedFeature::crmContacts);
}

bool ContactBloc::loggedIn() const { return deps_.isLoggedIn ? deps_.isLoggedIn() : bloc::ServiceClient::isLoggedIn(); }

bool ContactBloc::appActive() const {
  if (deps_.isAppActive) return deps_.isAppActive();
  const auto* client = services::ServiceClient::instance();
  // Without a service client the app counts as active, just as connected() counts as online
  // without a connectivity source.
  return !client || client->isAppActive();
}

bool ContactBloc::connected() const { return !deps_.connectivity || deps_.connectivity->isConnected(); }

std::optional<app_storage::RSyncOffset> ContactBloc::storedOffset() const {
  // An unreadable record is treated like a missing one, so callers need a fallback for both:
  // offset 0, an empty id, or the last day for the periodic fetch.
  try {
    return storage_.getSyncOffset();
  } catch (const std::exception& e) {
    Log::d(QStringLiteral("ContactBloc: sync offset unreadable: ") + QString::fromUtf8(e.what()));
    return std::nullopt;
  }
}

QString ContactBloc::syncOffsetId() const {
  const auto stored = storedOffset();
  return stored ? stored->id() : QString();
}

// ---- publishing ------------------------------------------------------------------------

void ContactBloc::addContactsToController(const SharedContactList& list) { publish(list, false); }

// With `unique` the caller vouches that no id occurs twice, which saves hashing the ids. Otherwise
// the first pass looks for the first repeat or withheld contact and stops there: for the ids a, b,
// a it keeps 2 of 3, and the second pass builds the list a, b.
void ContactBloc::publish(const SharedContactList& list, bool unique) {
  if (isClosed()) return;
  const bool restricted = privateAndSharedOnly();
  auto dropped = [restricted](const entities::Contact& c) { return restricted && (isCrm(c.type) || isCrm(c.entity)); };
  std::unordered_set<QString> seen;
  if (!unique) seen.reserve(list.size());
  size_t kept = 0;
  for (const entities::Contact& c : list) {
    if ((!unique && !seen.insert(c.id).second) || dropped(c)) break;
    ++kept;
  }
  // Most lists lose nothing: they go out as they are, sharing their handles.
  if (kept == list.size()) {
    Q_EMIT contactsController_.contacts(list);
    return;
  }
  // The first pass has already put ids in here; left in, they would make the second pass drop
  // those contacts as repeats.
  seen.clear();
  SharedContactList::Handles out;
  out.reserve(list.size());
  for (const SharedContactList::Handle& c : list.handles()) {
    // The id is noted before the access rule is asked, so a withheld contact also hides later ones
    // with the same id.
    if (!seen.insert(c->id).second) continue;
    if (dropped(*c)) continue;
    out.push_back(c);
  }
  Q_EMIT contactsController_.contacts(SharedContactList(std::move(out)));
}

bool ContactBloc::LoadedKey::operator<(const LoadedKey& o) const {
  // The last name decides only between equal first names: "anna zeta" comes before "bea abel", and
  // a contact without a first name comes after both.
  const int byFirst = compareKeys(first, o.first);
  return byFirst != 0 ? byFirst < 0 : compareKeys(last, o.last) < 0;
}

const SharedContactList& ContactBloc::allContacts() {
  // Waiting sync pages must be in before the order is read, and this may replace loaded_. The
  // reference returned points into loaded_, so use it at once and do not hold it across a later
  // change.
  settleSyncPages();
  return loaded_->inOrder();
}

// Keeps three things in step: sortedKeys[i] belongs to contacts[i], the trigram index numbers
// contacts in the order they were added, and `indexed` in each key links the two. With 5 contacts
// and 3 keys, only positions 3 and 4 are sorted and then merged into the first three.
const SharedContactList& ContactBloc::Loaded::inOrder() {
  if (current) return given();
  // The loaded contacts before sortedKeys.size() are in order already (with their keys):
  // only the ones appended since are sorted, then merged in. Stable throughout, so equal
  // names keep the order they arrived in, as one stable sort of the whole list would.
  const size_t done = std::min(sortedKeys.size(), contacts.size());
  if (sortedKeys.size() > done) {
    // Fewer loaded than keyed without a reorder: the kept keys are numbered afresh.
    sortedKeys.resize(done);
    trigrams.clear();
    for (size_t i = 0; i < done; ++i) {
      sortedKeys[i].indexed = std::uint32_t(i);
      trigrams.add(sortedKeys[i].search);
    }
  }
  if (done < contacts.size()) {
    auto key = [](const std::optional<QString>& name) {
      return name ? std::optional<QString>(name->trimmed().toLower()) : std::nullopt;
    };
    for (size_t i = done; i < contacts.size(); ++i) {
      const entities::Contact& c = contacts[i];
      // The size is read before add(), so it is the number this contact is about to get in the
      // trigram index.
      sortedKeys.push_back({key(c.firstName), key(c.lastName), entities::ContactSearchKey::of(c),
                            std::uint32_t(trigrams.size())});
      trigrams.add(sortedKeys.back().search);
    }
    // order[i] is the old position of the contact that belongs at i. Sorting these numbers leaves
    // contacts and keys in place, so the comparison can keep looking keys up by position.
    std::vector<size_t> order(contacts.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    auto less = [this](size_t a, size_t b) { return sortedKeys[a] < sortedKeys[b]; };
    std::stable_sort(order.begin() + qsizetype(done), order.end(), less);
    std::inplace_merge(order.begin(), order.begin() + qsizetype(done), order.end(), less);
    // Put in order where they are, one cycle of the permutation at a time (handles and
    // keys move; a list given out before keeps its own order).
    SharedContactList::Handles& rows = contacts.edit();
    // With order {2, 0, 1}, row 0 is set aside, row 2 moves to 0, row 1 moves to 2, and the row
    // set aside goes to 1. Each place filled gets order[at] = at, so the outer loop skips it later
    // and no row moves twice.
    for (size_t start = 0; start < order.size(); ++start) {
      if (order[start] == start) continue;
      SharedContactList::Handle contact = std::move(rows[start]);
      LoadedKey key = std::move(sortedKeys[start]);
      size_t at = start;
      while (order[at] != start) {
        const size_t from = order[at];
        rows[at] = std::move(rows[from]);
        sortedKeys[at] = std::move(sortedKeys[from]);
        order[at] = at;
        at = from;
      }
      rows[at] = std::move(contact);
      sortedKeys[at] = std::move(key);
      order[at] = at;
    }
  }
  // The reverse of `indexed`, which searchHits() needs to turn a trigram number into a place in
  // the list. A contact added as number 7 that sorts to place 2 has sortedKeys[2].indexed = 7 and
  // positionOfIndexed[7] = 2. It is rebuilt whole, since one insertion can shift all places behind
  // it.
  positionOfIndexed.resize(sortedKeys.size());
  for (size_t i = 0; i < sortedKeys.size(); ++i) positionOfIndexed[sortedKeys[i].indexed] = std::uint32_t(i);
  current = true;
  withoutRepeats = {};
  // Without a repeated id the list is the loaded contacts themselves.
  givesWithoutRepeats = hasRepeats;
  if (!hasRepeats) return contacts;
  // Of several contacts with one id, the first in name order stays. `contacts` itself keeps the
  // repeats; only the list given out loses them.
  std::unordered_set<QString> seen;
  seen.reserve(contacts.size());
  SharedContactList::Handles unique;
  unique.reserve(contacts.size());
  for (const SharedContactList::Handle& c : contacts.handles())
    if (seen.insert(c->id).second) unique.push_back(c);
  withoutRepeats = SharedContactList(std::move(unique));
  return withoutRepeats;
}

// New rows go behind the keyed ones without keys of their own, which is how inOrder() recognises
// what it still has to sort.
void ContactBloc::Loaded::append(const SharedContactList::Handles& list) {
  SharedContactList::Handles& rows = contacts.edit();
  rows.insert(rows.end(), list.begin(), list.end());
  for (const SharedContactList::Handle& c : list)
    if (!ids.insert(c->id).second) hasRepeats = true;
  changed(false);
}

void ContactBloc::Loaded::changed(bool reordered) {
  current = false;
  // Rows merely appended leave the existing keys valid. After a removal or a move, keys no longer
  // match their rows, so keys, trigrams and ids are all dropped. The ids are counted again at
  // once, because a removal may have ended the last repeat.
  if (!reordered) return;
  sortedKeys.clear();
  trigrams.clear();
  ids.clear();
  hasRepeats = false;
  for (const entities::Contact& c : contacts)
    if (!ids.insert(c.id).second) hasRepeats = true;
}

void ContactBloc::clearContacts() {
  // A page still being prepared rests on a copy of the old list; adopted after the clearing, it
  // would bring the cleared contacts back.
  settleSyncPages();
  loaded_->contacts = {};
  loaded_->changed(true);
}

void ContactBloc::loadedChanged(bool reordered) {
  settleSyncPages();
  loaded_->changed(reordered);
}

// The filters count only in the ContactsInitial state, so this is false while a deletion is under
// way.
bool ContactBloc::hasActiveFilters() const {
  const ContactState& s = state();
  return s.is(Kind::ContactsInitial) && (!s.types.isEmpty() || !s.entities.isEmpty() || !s.users.empty());
}

void ContactBloc::append(const SharedContactList::Handles& list) {
  // Settled first so that a page prepared from the list without these contacts cannot replace it
  // afterwards. Publishing is left to the caller.
  settleSyncPages();
  loaded_->append(list);
}

void ContactBloc::takeSyncPage(const ContactList& page) {
  syncPages_.push_back(page);
  // One coroutine at a time works through the queue; a page that arrives while it runs is picked
  // up by its loop.
  if (!preparingSyncPages_) core::spawn(prepareSyncPages());
}

QCoro::Task<> ContactBloc::prepareSyncPages() {
  auto alive = guard();
  preparingSyncPages_ = true;
  while (alive && !syncPages_.empty()) {
    // Remembered across the wait: if settleSyncPages() takes this page meanwhile, the counter goes
    // from, say, 4 to 5, and the result is not taken a second time.
    const quint64 taken = syncPagesTaken_;
    std::shared_ptr<const Loaded> base = loaded_;
    preparingPage_ = std::make_shared<const ContactList>(std::move(syncPages_.front()));
    syncPages_.pop_front();
    // The worker copies the list and sorts its own copy, so loaded_ stays readable on the loop
    // throughout.
    preparing_ = QtConcurrent::run([base, page = preparingPage_]() {
      auto next = std::make_shared<Loaded>(*base);
      next->append(SharedContactList::handlesOf(*page));
      next->inOrder();
      return next;
    });
    // The task holds its own handle. One kept here across the swap could be the last, and the
    // replaced list would then be freed on the loop.
    base.reset();
    const QFuture<std::shared_ptr<Loaded>> done = preparing_;
    try {
      co_await done;
    } catch (const std::exception&) {
      // takePrepared puts the page in order here instead.
    }
    // Once the bloc is gone no member may be touched, so the flag after the loop is reset only
    // under the same check.
    if (!alive) break;
    // Taken meanwhile by a change on the loop, with the pages queued behind it.
    if (taken != syncPagesTaken_) continue;
    takePrepared();
  }
  if (alive) preparingSyncPages_ = false;
}

void ContactBloc::takePrepared() {
  // The future and the page are moved out of the members before anything is published, so a call
  // back into settleSyncPages() does not find them again.
  const QFuture<std::shared_ptr<Loaded>> done = std::exchange(preparing_, {});
  const std::shared_ptr<const ContactList> page = std::move(preparingPage_);
  ++syncPagesTaken_;
  std::shared_ptr<Loaded> next;
  try {
    // Waits if the worker is not done, which can happen when settleSyncPages() gets here first,
    // and rethrows what the worker threw.
    next = done.result();
  } catch (const std::exception& e) {
    Log::d(QStringLiteral("ContactBloc: a page of the sync was not prepared: ") + QString::fromUtf8(e.what()));
  }
  if (next) {
    adoptPrepared(std::move(next));
    return;
  }
  // Merged here then: the page is not lost.
  loaded_->append(SharedContactList::handlesOf(*page));
  loaded_->inOrder();
  publishSyncPage();
}

// The page in preparation arrived before the queued ones and so goes in first. Each page is
// published on its own, and each has left the queue by then, so a call back in during the signal
// cannot take it twice.
void ContactBloc::settleSyncPages() {
  // Rare: a change or a read in order while a page is being prepared.
  if (preparing_.isValid()) takePrepared();
  while (!syncPages_.empty()) {
    const ContactList page = std::move(syncPages_.front());
    syncPages_.pop_front();
    loaded_->append(SharedContactList::handlesOf(page));
    loaded_->inOrder();
    publishSyncPage();
  }
}

void ContactBloc::adoptPrepared(std::shared_ptr<Loaded> next) {
  std::swap(loaded_, next);
  // The list it replaces is freed on a worker: some 20,000 contacts of thirty fields.
  QThreadPool::globalInstance()->start([old = std::move(next)]() mutable { old.reset(); });
  publishSyncPage();
}

void ContactBloc::publishSyncPage() {
  // Callers have run inOrder() by now, here or on the worker, so the given list has no repeated id
  // and can go out as unique.
  publish(loaded_->given(), true);
  Log::d(QStringLiteral("ContactBloc: contactFetchStream: AllContacts: ") + num(qint64(loaded_->contacts.size())));
}

void ContactBloc::followStoredPages(const QString& logHead) {
  // The former stream goes first, or two of them would append stored contacts to the same list.
  dropStoredPages();
  databaseSub_ = contactDatabaseStream();
  // Taken once, when following starts, so callers must call overtake() before this method and not
  // after it.
  const quint64 generation = generation_;
  connect(databaseSub_.get(), &ContactListStream::list, this, [this, logHead, generation](const ContactList& page) {
    // The stored contacts fill the memory the search reads even under a newer search,
    // whose hits stay on screen.
    append(SharedContactList::handlesOf(page));
    if (isCurrent(generation)) publish(allContacts(), true);
    Log::d(logHead + num(qint64(loaded_->contacts.size())));
  });
}

void ContactBloc::dropStoredPages() {
  if (!databaseSub_) return;
  // Disconnected before the cancel, so nothing the stream emits while it is being cancelled
  // arrives here.
  QObject::disconnect(databaseSub_.get(), nullptr, this, nullptr);
  databaseSub_->cancel();
  databaseSub_.reset();
}

// ---- synchronisation -------------------------------------------------------------------

void ContactBloc::onStartSync() {
  // Further start events are ignored until onClearCacheAndLoad() resets the flag.
  if (isSyncStarted_) return;
  fetchSub_ = contactFetchStream();
  isSyncStarted_ = true;
  connect(fetchSub_.get(), &ContactListStream::list, this, [this](const ContactList& list) {
    if (!list.empty()) takeSyncPage(list);
  });
}

void ContactBloc::onLoad() {
  // The new generation comes first: answers still under way for the old list must be stale before
  // the list is emptied and the stored pages are followed.
  overtake();
  clearContacts();
  // Paging goes on unfiltered: offsets left from a filter or a search would send the
  // next page to their branch.
  filterPageOffset_ = 0;
  searchQueryPageOffset_ = 0;
  add(ResetLoaderEvent{});
  Log::d(QStringLiteral("ContactBloc: _onLoadEvent pageOffset: ") + num(pageOffset_));
  emit(ContactState::contactsInitial());
  followStoredPages(QStringLiteral("ContactBloc: LoadEvent: AllContacts: "));
  // Runs on its own, so the stored pages do not wait for the remote count.
  core::spawn(refreshCount());
}

QCoro::Task<> ContactBloc::refreshCount() {
  // Only refreshes the remote side's total; a failure changes nothing.
  try {
    const bool restricted = privateAndSharedOnly();
    (void)co_await syncUseCase_->fetchContactCount(restricted);
  } catch (const std::exception& e) {
    Log::d(QStringLiteral("ContactBloc: contact count failed: ") + QString::fromUtf8(e.what()));
  }
}

void ContactBloc::onPeriodicFetch() {
  Log::d(QStringLiteral("ContactBloc: PeriodicFetch"));
  const auto record = storedOffset();
  if (syncUseCase_->isContactsLoadingMore()) return;
  // Taken before the request: in a pass begun at 10:00:00, a change made at 10:00:05 may be
  // missed, but it lies after the saved time and the next pass asks for it.
  const core::DateTime now = core::DateTime::nowUtc();  // the start of this pass
  core::DateTime from;
  if (record && record->contactLastSync()) {
    from = *record->contactLastSync();
  } else {
    // Without a stored time the pass looks back 86,400 seconds, one day: from 2 March 10:00 to 1
    // March 10:00. The division cuts microseconds to milliseconds.
    const qint64 ms = now.microsecondsSinceEpoch() / 1000;
    from = core::DateTime::fromMillisecondsSinceEpoch(ms, true).subtract(std::chrono::seconds(86400));
  }
  const QString fromText = utcMillisText(from);
  Log::d(QStringLiteral("ContactBloc: PeriodicFetch: fromTime: ") + fromText + QStringLiteral(", toTime: ") +
         utcMillisText(now));
  const QString id = record ? record->id() : QString();
  const ContactListStream::Ptr pass = syncUseCase_->fetchContactPeriodically(fromText, fromText);
  periodicSub_ = pass;
  // An empty list marks the end of the changes. The flag is shared by both handlers, because
  // `finished` alone does not tell a complete pass from one that stopped early.
  auto reachedEnd = std::make_shared<bool>(false);
  connect(pass.get(), &ContactListStream::list, this, [this, reachedEnd](const ContactList& list) {
    Log::d(QStringLiteral("ContactBloc: PeriodicFetch, result count: ") + num(qint64(list.size())));
    if (list.empty()) *reachedEnd = true;
    else syncUseCase_->repository().saveContacts(list);
  });
  // The next pass starts where this one started, and only once this one has seen every
  // change: after a failed page the same changes are asked for again.
  ContactListStream* raw = pass.get();
  // The handler holds a plain pointer, since a shared one stored in the stream's own connection
  // would keep the stream alive for good.
  connect(pass.get(), &ContactListStream::finished, this, [this, raw, reachedEnd, id, now] {
    if (!*reachedEnd || raw->hasFailed()) {
      Log::d(QStringLiteral("ContactBloc: PeriodicFetch incomplete, the next one starts from the same time"));
      return;
    }
    // Only the time: an offset written by paging meanwhile stays.
    storage_.saveSyncOffset(app_storage::RSyncOffset(id, std::nullopt, now));
  });
}

void ContactBloc::onConnectivity(bool online) {
  // A repeated report of the same status starts nothing. A return online fetches at once instead
  // of waiting for the next tick of the timer.
  if (lastConnectivity_ == online) return;
  lastConnectivity_ = online;
  const bool active = appActive();
  Log::d(QStringLiteral("ContactBloc: Connection status changed - has internet: ") + yesNo(online) +
         QStringLiteral(", isAppActive: ") + yesNo(active));
  if (online && isSyncStarted_ && active) add(PeriodicFetchEvent{});
}

// ---- paging ----------------------------------------------------------------------------

QCoro::Task<> ContactBloc::onLoadMore() {
  // Continues whichever list is on screen: a filtered one if a filter page has already arrived,
  // else the search if there is a query, else the unfiltered list. It reads the generation without
  // taking a new one, so paging does not retire the list it extends.
  auto alive = guard();
  const bool restricted = privateAndSharedOnly();
  const quint64 generation = generation_;
  if (filterPageOffset_ > 0) {
    Log::d(QStringLiteral("ContactBloc: filterPageOffset: ") + num(filterPageOffset_));
    const ContactState s = state();
    MoreFilters f;
    f.query = searchQuery_;
    for (const Team& u : s.users) f.createdByUserIds << u.id;
    // The chosen ids go out twice, once as creators and once as teams.
    f.teamIdList = f.createdByUserIds;
    f.entities = s.entities;
    f.limit = kMorePageLimit;
    loadMoreSub_ = syncUseCase_->fetchContactWithMoreFilters(restricted, filterPageOffset_, f, s.types);
    connect(loadMoreSub_.get(), &ContactListStream::list, this, [this, generation](const ContactList& list) {
      if (!isCurrent(generation)) return;
      if (!list.empty()) {
        append(SharedContactList::handlesOf(list));
        publish(allContacts(), true);
        // Advances by what arrived, not by the limit: pages of 30 and 12 contacts bring an offset
        // of 0 to 42.
        filterPageOffset_ += qint64(list.size());
      } else if (allContacts().empty()) {
        publish({}, true);
      }
    });
    co_return;
  }
  if (searchQuery_ && !searchQuery_->isEmpty()) {
    const QString query = *searchQuery_;
    Log::d(QStringLiteral("ContactBloc: searchQuery: ") + query + QStringLiteral(", searchQueryPageOffset: ") +
           num(searchQueryPageOffset_) + QStringLiteral(", lazy loading"));
    const qint64 offset = searchQueryPageOffset_;
    const ContactList page = co_await alive(fetchUseCase_->fetchContacts(restricted, query, offset));
    if (page.empty() || !isCurrent(generation)) co_return;
    append(SharedContactList::handlesOf(page));
    // The search is told to skip the access rule because publish() withholds CRM contacts itself.
    publish(searchHits(query, false), false);
    searchQueryPageOffset_ += qint64(page.size());
    co_return;
  }
  const bool loadingMore = syncUseCase_->isContactsLoadingMore();
  const auto record = storedOffset();
  const qint64 total = co_await alive(syncUseCase_->fetchContactCount(restricted));
  // The count took a round trip; if a search, filter or load began meanwhile, an unfiltered page
  // must not be mixed into its list.
  if (!isCurrent(generation)) co_return;
  Log::d(QStringLiteral("ContactBloc: Total contacts available: ") + num(total) + QStringLiteral(", currently loaded: ") +
         num(qint64(allContacts().size())));
  const qint64 loaded = qint64(allContacts().size());
  if (loaded >= total || loadingMore) {
    Log::d(QStringLiteral("ContactBloc: Paused loading - loaded: ") + num(loaded) + QStringLiteral(", total available: ") +
           num(total) + QStringLiteral(", isLoadingMore: ") + yesNo(loadingMore));
    co_return;
  }
  // Never more than is left: with 1,000 available and 990 loaded, at most 10 are asked for. The
  // check above keeps the result over zero.
  const qint64 limit = std::min(total - loaded, kMorePageLimit);
  Log::d(QStringLiteral("ContactBloc: Loading more contacts - offset: ") + num(loaded) + QStringLiteral(", limit: ") +
         num(limit) + QStringLiteral(", total loaded: ") + num(loaded) + QStringLiteral(", total available: ") + num(total));
  MoreFilters f;
  f.limit = limit;
  const QString id = record ? record->id() : QString();
  loadMoreSub_ = syncUseCase_->fetchContactWithMoreFilters(restricted, loaded, f);
  connect(loadMoreSub_.get(), &ContactListStream::list, this, [this, id, total, generation](const ContactList& list) {
    if (list.empty() || !isCurrent(generation)) return;
    append(SharedContactList::handlesOf(list));
    // The holder knows whether an id came twice: without one, no id is hashed again.
    publish(loaded_->contacts, !loaded_->hasRepeats);
    // The page is sorted in only here, by allContacts(); publish() has just sent the list out with
    // the page at its end. Repeated ids are not counted, and the stored number is where the
    // constructor resumes.
    pageOffset_ = qint64(allContacts().size());
    storage_.saveSyncOffset(app_storage::RSyncOffset(id, pageOffset_, std::nullopt));
    Log::d(QStringLiteral("ContactBloc: Loaded ") + num(qint64(list.size())) + QStringLiteral(" contacts, total now: ") +
           num(qint64(allContacts().size())) + QStringLiteral(" of ") + num(total));
  });
}

// ---- search ----------------------------------------------------------------------------

bool ContactBloc::matchesSearch(const entities::Contact& c, const QString& query, bool privateAndSharedOnly) {
  // Builds the search key for this one contact; searchHits() uses the keys kept with the list
  // instead.
  return entities::matchesContactSearch(entities::ContactSearchKey::of(c), entities::ContactSearchText(query),
                                        privateAndSharedOnly);
}

SharedContactList ContactBloc::searchHits(const QString& query, bool accessRule) {
  const bool restricted = accessRule && privateAndSharedOnly();
  allContacts();  // sorts in what came since, with its keys
  // Bound only after allContacts(), which may swap in another list and leave an earlier reference
  // pointing at the replaced one.
  const Loaded& loaded = *loaded_;
  // The search rule's view of each contact is made once, with its sort key: a typed name
  // asks again at every keystroke. From three characters on, the trigrams name the few
  // contacts the rule reads. With a repeated id every contact is read in order, so that
  // the id counts once, as allContacts gives it. The hits share the loaded contacts: a
  // keystroke that finds thousands copies as many pointers.
  const entities::ContactSearchText text(query);
  std::vector<size_t> at;
  // No candidates at all means that every contact has to be read, while an empty set of them means
  // that nothing can match.
  const auto candidates = loaded.hasRepeats ? std::nullopt : loaded.trigrams.candidates(text);
  if (candidates) {
    at.reserve(candidates->size());
    for (const std::uint32_t n : *candidates) {
      const size_t i = loaded.positionOfIndexed[n];
      // The trigrams only narrow the choice; the search rule still decides on each candidate.
      if (entities::matchesContactSearch(loaded.sortedKeys[i].search, text, restricted)) at.push_back(i);
    }
    // The candidates follow the numbers of the index, not the names; ordering their places
    // restores the name order.
    std::sort(at.begin(), at.end());
    return handlesAt(loaded, at);
  }
  std::unordered_set<QString> seen;
  for (size_t i = 0; i < loaded.contacts.size(); ++i) {
    // The id is noted before the rule is asked, so only the first contact of each id is tested,
    // the one the list without repeats shows.
    if (loaded.hasRepeats && !seen.insert(loaded.contacts[i].id).second) continue;
    if (entities::matchesContactSearch(loaded.sortedKeys[i].search, text, restricted)) at.push_back(i);
  }
  return handlesAt(loaded, at);
}

SharedContactList ContactBloc::handlesAt(const Loaded& loaded, const std::vector<size_t>& at) {
  // Every contact of the list found (at most once each, in order): the list itself.
  if (at.size() == loaded.given().size()) return loaded.given();
  SharedContactList::Handles out;
  out.reserve(at.size());
  for (const size_t i : at) out.push_back(loaded.contacts.handle(i));
  return SharedContactList(std::move(out));
}

void ContactBloc::onSearch(const SearchEvent& e) {
  // Memory answers first. With kEnoughLocalHits or more the server is not asked; with fewer, the
  // hits are shown at once and a server search follows after the pause in typing.
  const quint64 generation = overtake();
  searchQuery_ = e.query;
  searchQueryPageOffset_ = 0;
  if (e.query.isEmpty()) {
    // A server search still pending would publish its older hits over the reloaded list.
    searchDebounce_.cancel();
    add(SearchCancelEvent{});
    return;
  }
  SharedContactList hits = searchHits(e.query, true);
  if (int(hits.size()) >= kEnoughLocalHits) {
    searchDebounce_.cancel();
    isLoading_ = true;
    publish({}, true);
    publish(hits, true);
    isLoading_ = false;
    return;
  }
  isLoading_ = true;
  const QString query = e.query;
  // The generation travels with the timer, so a search that fires for an older text stops at the
  // first check in serverSearch(). isLoading_ stays up until that search ends.
  searchDebounce_ = core::time::singleShot(kSearchDebounce, this, [this, hits, query, generation] {
    core::spawn(serverSearch(hits, query, generation));
  });
  publish(hits, false);
}

// The arguments are taken by value because the coroutine outlives the timer callback that starts
// it.
QCoro::Task<> ContactBloc::serverSearch(SharedContactList localHits, QString query, quint64 generation) {
  auto alive = guard();
  if (!isCurrent(generation)) co_return;
  publish({}, true);
  const bool restricted = privateAndSharedOnly();
  ContactList page;
  try {
    page = co_await alive(fetchUseCase_->fetchContacts(restricted, query, 0));
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& e) {
    // Only the memory's hits then; the wait ends all the same.
    Log::d(QStringLiteral("ContactBloc: search failed: ") + QString::fromUtf8(e.what()));
  }
  loggers::printLine(QStringLiteral("Fetch contacts from API: ") + query + QStringLiteral(", result: ") +
                     num(qint64(page.size())));
  // A later load, search, filter or cache clear owns the list (and the wait) now.
  if (!isCurrent(generation)) co_return;
  isLoading_ = false;
  if (!page.empty()) {
    // The page's contacts are the loaded ones' too: one shared copy of each.
    const SharedContactList::Handles fetched = SharedContactList::handlesOf(page);
    // Server contacts go behind the local hits, and publish() drops the repeats: local a, b and
    // fetched b, c are shown as a, b, c.
    SharedContactList::Handles& shown = localHits.edit();
    shown.insert(shown.end(), fetched.begin(), fetched.end());
    // Contacts that were loaded already come in a second time here. That sets hasRepeats, and from
    // then on searchHits() reads every contact instead of asking the trigrams.
    append(fetched);
    publish(localHits, false);
    // The next call of onLoadMore() continues the server search from here.
    searchQueryPageOffset_ = qint64(page.size());
  }
  publish(localHits, false);
}

// ---- filters ---------------------------------------------------------------------------

void ContactBloc::onUpdateFilters(const UpdateContactFilters& e) {
  // Filters are not taken while a deletion is in progress; onDelete() returns to this state when
  // it ends.
  if (!state().is(Kind::ContactsInitial)) return;
  const quint64 generation = overtake();
  // Stored pages are appended whatever the generation, so a stream left running would mix
  // unfiltered contacts into the filtered list.
  dropStoredPages();
  isLoading_ = true;
  clearContacts();
  publish({}, true);
  filterPageOffset_ = 0;
  emit(state().copyWith(e.types, e.entities, e.users));
  if (e.types.isEmpty() && e.entities.isEmpty() && e.users.empty()) {
    isLoading_ = false;
    followStoredPages(QStringLiteral("ContactBloc: UpdateContactFilters (no filters): AllContacts: "));
    return;
  }
  MoreFilters f;
  f.query = searchQuery_;
  for (const Team& u : e.users) f.createdByUserIds << u.id;
  f.teamIdList = f.createdByUserIds;
  f.entities = e.entities;
  f.limit = kMorePageLimit;
  filterSub_ = syncUseCase_->fetchContactWithMoreFilters(privateAndSharedOnly(), 0, f, e.types);
  // Tells a request that ended without any list from one that was answered; `finished` needs the
  // difference to leave a delivered result on screen.
  auto answered = std::make_shared<bool>(false);
  // A failed request delivers no list: the tab would keep its progress indicator over an
  // emptied list until the next load.
  connect(filterSub_.get(), &ContactListStream::finished, this, [this, answered, generation] {
    if (*answered || !isCurrent(generation)) return;
    isLoading_ = false;
    publish({}, true);
  });
  connect(filterSub_.get(), &ContactListStream::list, this, [this, answered, generation](const ContactList& list) {
    *answered = true;
    if (!isCurrent(generation)) return;
    isLoading_ = false;
    if (!list.empty()) {
      append(SharedContactList::handlesOf(list));
      publish(allContacts(), true);
      // Once this is above zero, onLoadMore() takes its filter branch. It stays 0 when nothing was
      // found.
      filterPageOffset_ += qint64(list.size());
    } else if (allContacts().empty()) {
      publish({}, true);
    }
  });
}

// ---- deletion and cache clearing ---------------------------------------------------------

QString ContactBloc::deletionFailureText(const QString& message) {
  // Three steps: a blank message gives the general text, one with known details gives those, and
  // any other is shown as it came.
  if (message.trimmed().isEmpty()) return ContactState::deleteFailedFallback();
  const QString details = deletionFailureDetails(message);
  return details.isEmpty() ? message : details;
}

QString ContactBloc::deletionFailureDetails(const QString& message) { return deleteFailureText(message); }

QCoro::Task<> ContactBloc::onDelete(DeleteContactEvent e) {
  auto alive = guard();
  // Kept from before the first emit, so that the progress and outcome states carry the filters in
  // force when the deletion began.
  const ContactState inForce = state().as(Kind::ContactsInitial);
  emit(ContactState::deleteInProgress(inForce));
  const QString id = e.contact.id;
  // Starts as a failure without a text, so a request that throws ends in the failure branch below
  // and shows the general text.
  Result<bool> result = Result<bool>::failure(QString());
  try {
    result = co_await alive(deleteUseCase_->deleteContact(id));
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    // A request that fails outright is a failed deletion like any other; its technical
    // text goes to the log, the user reads the plain one.
    Log::d(QStringLiteral("ContactBloc: deletion failed: ") + QString::fromUtf8(ex.what()));
  }
  if (result.isSuccess()) {
    // The stored copy goes only after the service has confirmed, so a failed deletion leaves
    // storage and memory as they were.
    storage_.deleteContactById(storage::toRContact(e.contact));
    // edit() works on loaded_ directly, so a page prepared from a copy that still holds this
    // contact has to be in before the removal, or it would bring the contact back.
    settleSyncPages();
    std::erase_if(loaded_->contacts.edit(), [&](const SharedContactList::Handle& c) { return c->id == id; });
    // Removing rows shifts the ones behind them, so the keys have to be built anew; `true` asks
    // for that.
    loadedChanged(true);
    publish(allContacts(), true);
    emit(ContactState::deleteSuccess(inForce));
  } else {
    emit(ContactState::deleteFailed(inForce, deletionFailureText(result.message())));
    publish(allContacts(), true);
  }
  // Back to the usable list with the same filters: Apply and Reset work again at once.
  emit(state().as(Kind::ContactsInitial));
}

QCoro::Task<> ContactBloc::onClearCacheAndLoad() {
  auto alive = guard();
  // All memory and offsets are reset before the wait for the storage, so paging that happens
  // meanwhile does not start from old offsets.
  overtake();
  dropStoredPages();
  isLoading_ = true;
  clearContacts();
  pageOffset_ = 0;
  filterPageOffset_ = 0;
  searchQueryPageOffset_ = 0;
  try {
    co_await alive(storage_.clearContactsFromCache());
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& e) {
    // The load below still ends the wait.
    Log::d(QStringLiteral("ContactBloc: clearing the cache failed: ") + QString::fromUtf8(e.what()));
  }
  // Lets the next StartSyncEvent open a new sync stream; until then the periodic fetch pauses too.
  isSyncStarted_ = false;
  // Loading ends the wait as well: onLoad() queues ResetLoaderEvent, which clears isLoading_.
  add(LoadEvent{});
}

// ---- close -----------------------------------------------------------------------------

void ContactBloc::cancelStreams() {
  // The loop goes over the addresses of the members, so reset() empties the members themselves and
  // not copies.
  for (ContactListStream::Ptr* s : {&fetchSub_, &databaseSub_, &loadMoreSub_, &filterSub_, &periodicSub_}) {
    if (!*s) continue;
    QObject::disconnect(s->get(), nullptr, this, nullptr);
    (*s)->cancel();
    s->reset();
  }
}

void ContactBloc::onClose() {
  periodicTimer_.cancel();
  QObject::disconnect(connectivitySub_);
  QObject::disconnect(appEventsSub_);
  searchDebounce_.cancel();
  cancelStreams();
  // Nothing is published once closed: a page being prepared is dropped when it is done.
  syncPages_.clear();
  // This lets go of the result but does not stop the worker, which has its own handles to the list
  // and the page and can finish undisturbed.
  preparing_ = {};
  preparingPage_.reset();
  // A coroutine still waiting in prepareSyncPages() sees the changed count, finds the queue empty
  // and ends without taking the page.
  ++syncPagesTaken_;
}

}  // namespace contacts
