/*
 * Merges stored, fetched and live calls into an own-call list and a queue-call list, published as
 * the current filter and search narrow them. A load reads the stored list in chunks, then fetches
 * the recent window, and adds a page without dates when few calls are held. Live events wait in
 * pendingCalls_ until their call ends; then its record is looked up and put in front. Lists travel
 * through pushCalls() and pushQueueCalls(), while emitted states carry own calls and timer ticks.
 * calls_ and queueCalls_ may hold duplicates, which allCalls() and allQueueCalls() leave out.
 */
#include "features/calls/call_activity/presentation/blocs/call_activity/call_activity_bloc.h"

#include "app_storage/app_storage.h"
#include "bloc/app_bloc.h"
#include "bloc/app_event.h"
#include "features/calls/call_activity/data/repositories/call_repository_impl.h"
#include "features/calls/call_activity/data/repositories/queue_call_repository_impl.h"
#include "features/calls/call_activity/presentation/blocs/call_filter/call_filter_bloc.h"
#include "graphql/conversions/call_conversions.h"
#include "managers/subscription/subscription_manager.h"
#include "services/service_support.h"
#include "sip/connectivity_source.h"

#include <algorithm>

namespace call_activity {

namespace {

using entities::Call;
using entities::QueueCall;

void console(const QString& line) { services::console(line); }

// An incoming or outgoing call counts only once completed, so missed calls and calls in progress
// do not appear under these two filters.
bool isIncoming(const Call& c) { return c.isInbound() && c.isCompleted(); }
bool isOutgoing(const Call& c) { return c.isOutbound() && c.isCompleted(); }

std::function<bool(const Call&)> predicateOf(UICallFilterType f) {
  switch (f) {
    case UICallFilterType::incoming: return isIncoming;
    case UICallFilterType::outgoing: return isOutgoing;
    case UICallFilterType::missed: return [](const Call& c) { return c.isMissed(); };
    case UICallFilterType::all: break;
  }
  return [](const Call&) { return true; };
}

// Works on vectors and on ListSnapshot alike, as both offer begin() and end(). The matches are
// copied in their order into a new vector, so the source may change afterwards.
template <class List, class Pred>
auto keep(const List& list, Pred pred) {
  std::vector<std::decay_t<decltype(*std::begin(list))>> out;
  for (const auto& x : list)
    if (pred(x)) out.push_back(x);
  return out;
}

// Gives the list a buffer of its own. Such a snapshot never continues() an earlier one, unlike two
// that allCalls() takes from its growing buffer.
ListSnapshot<Call> snapshot(std::vector<Call> list) { return ListSnapshot<Call>(std::move(list)); }
ListSnapshot<QueueCall> snapshot(std::vector<QueueCall> list) { return ListSnapshot<QueueCall>(std::move(list)); }

bool startsWithIgnoringCase(const QString& text, const QString& head) {
  return text.toLower().startsWith(head.toLower());
}

// Local midnight plus 86399 seconds, the last second of a 24-hour day: 23:59:59.
core::DateTime endOfToday() {
  const core::DateTime now = core::DateTime::now();
  return core::DateTime::local(now.year(), now.month(), now.day()).add(std::chrono::seconds(86399));
}

// Fills only the ports the caller left empty. `connectivity` gets no default, and the constructor
// then makes no connection for it.
CallActivityPorts withDefaults(CallActivityPorts p, bloc::AppBloc* appBloc) {
  if (!p.callRepository) p.callRepository = [] { return CallRepositoryImpl::makeStack(); };
  if (!p.queueCallRepository) p.queueCallRepository = [] { return QueueCallRepositoryImpl::makeStack(); };
  if (!p.callEvents)
    p.callEvents = [](QObject* context, std::function<void(const graphql::ExternalCallSubscription&)> fn) {
      return QObject::connect(&managers::SubscriptionManager::instance(), &managers::SubscriptionManager::liveFeedStream,
                              context, std::move(fn));
    };
  if (!p.userId) p.userId = [] { return services::currentUserId(); };
  // A storage error is treated like a missing user. The only effect is that onCallEvent() does not
  // report a missed call.
  if (!p.storedUserId)
    p.storedUserId = []() -> std::optional<QString> {
      try {
        if (const auto user = app_storage::AppStorage::instance().getUser()) return user->id();
      } catch (const std::exception&) {
      }
      return std::nullopt;
    };
  if (!p.missedCallCount) {
    // The QPointer turns null when the app bloc is destroyed, so a late count is dropped instead
    // of reaching a dead object.
    QPointer<bloc::AppBloc> app(appBloc);
    p.missedCallCount = [app](int count) {
      if (app) app->add(bloc::AppMissedCallCountUpdateEvent{count});
    };
  }
  return p;
}

}  // namespace

// Each use case calls the factory for itself, which makes five repositories in all. ports_ has to
// be initialised before them, and C++ follows the declaration order in the class for this, not the
// order written here.
CallActivityBloc::CallActivityBloc(bloc::AppBloc* appBloc, CallFilterBloc* callFilterBloc, CallActivityPorts ports)
    : Bloc(CallActivityState{}),
      appBloc_(appBloc),
      callFilterBloc_(callFilterBloc),
      ports_(withDefaults(std::move(ports), appBloc)),
      callGetUseCase_(ports_.callRepository()),
      callSyncUseCase_(ports_.callRepository()),
      callFetchUseCase_(ports_.callRepository()),
      queueCallSyncUseCase_(ports_.queueCallRepository()),
      queueCallGetUseCase_(ports_.queueCallRepository()) {
  distinctCalls_.reset();
  distinctQueueCalls_.reset();
  callsDateTo_ = endOfToday();
  // 431999 is five days less one second. From 10 May 23:59:59 this goes back to 6 May 00:00:00, so
  // the window covers five calendar days including today.
  callsDateFrom_ = callsDateTo_.subtract(std::chrono::seconds(431999));
  queueCallsDateTo_ = callsDateTo_;
  queueCallsDateFrom_ = callsDateFrom_;

  // The construction timer runs until close; it only ticks while a call is in progress.
  timer_ = core::time::repeating(kTick, this, [this] {
    if (!isClosed() && anyInProgress()) add(CallActivityTimerUpdateEvent{core::DateTime::now()});
  });
  // Checked again because the event is handled after it was added, and the list may have been
  // cleared in between. The state carries only the time; its list is empty.
  on<CallActivityTimerUpdateEvent>([this](const CallActivityTimerUpdateEvent& e) {
    if (anyInProgress()) emit({CallActivityState::Kind::timerUpdate, e.time, {}});
  });

  if (ports_.connectivity)
    connectivitySubscription_ = connect(ports_.connectivity.data(), &sip::ConnectivitySource::statusChanged, this,
                                        [this](bool online) { onConnectivity(online); });
  // The handler is a coroutine, so it is spawned as a task of its own; several events may be
  // waiting for the user id at once.
  liveFeedSubscription_ = ports_.callEvents(this, [this](const graphql::ExternalCallSubscription& e) {
    core::spawn(onCallEvent(e), "CallActivityBloc call event");
  });
  registerHandlers();
}

// Closes a bloc that its owner did not close, while the members that onClose() uses still exist.
CallActivityBloc::~CallActivityBloc() {
  if (!isClosed()) close();
}

// Cancelling a stream subscription only stops its deliveries; a running producer goes on.
// Listeners whose handle is not kept, such as those of the extra page without dates, are stopped
// by their own `alive` check.
void CallActivityBloc::onClose() {
  timer_.cancel();
  disconnect(connectivitySubscription_);
  callFetchSubscription_.cancel();
  callDatabaseSubscription_.cancel();
  queueCallFetchSubscription_.cancel();
  queueCallDatabaseSubscription_.cancel();
  disconnect(liveFeedSubscription_);
  callSyncUseCase_.dispose();
  queueCallSyncUseCase_.dispose();
}

// ---- the lists ------------------------------------------------------------------

QMetaObject::Connection CallActivityBloc::listenCalls(QObject* context,
                                                      std::function<void(const ListSnapshot<Call>&)> fn) {
  // A late listener gets the current list at once. The signal itself carries no list: the slot
  // reads latestCalls_ when it runs, which is why pushCalls() stores before it emits.
  if (latestCalls_) fn(*latestCalls_);
  return connect(this, &CallActivityBloc::callListPushed, context, [this, fn] {
    if (latestCalls_) fn(*latestCalls_);
  });
}

// Works like listenCalls(): the latest list is replayed first if there is one, then each push is
// followed.
QMetaObject::Connection CallActivityBloc::listenQueueCalls(QObject* context,
                                                           std::function<void(const ListSnapshot<QueueCall>&)> fn) {
  if (latestQueueCalls_) fn(*latestQueueCalls_);
  return connect(this, &CallActivityBloc::queueCallListPushed, context, [this, fn] {
    if (latestQueueCalls_) fn(*latestQueueCalls_);
  });
}

// A push after closing is ignored, so work that finishes late cannot reach the listeners.
void CallActivityBloc::pushCalls(ListSnapshot<Call> list) {
  if (isClosed()) return;
  latestCalls_ = std::move(list);
  Q_EMIT callListPushed();
}

void CallActivityBloc::pushQueueCalls(ListSnapshot<QueueCall> list) {
  if (isClosed()) return;
  latestQueueCalls_ = std::move(list);
  Q_EMIT queueCallListPushed();
}

// Looks only at the entries added since the last call. With ids A, B, A in calls_ the buffer holds
// A, B and `processed` is 3; after C is appended only index 3 is read. Snapshots handed out
// earlier keep their count of 2. This holds only while calls_ grows at its end; any other change
// needs distinctCalls_.reset().
ListSnapshot<Call> CallActivityBloc::allCalls() {
  auto& d = distinctCalls_;
  for (; d.processed < calls_.size(); ++d.processed) {
    const Call& c = calls_[d.processed];
    if (d.seen.insert(c.callId).second) d.buffer->push_back(c);
  }
  return ListSnapshot<Call>(d.buffer, d.buffer->size());
}

// The same incremental view for queue calls, except that createdAtId decides what a duplicate is.
ListSnapshot<QueueCall> CallActivityBloc::allQueueCalls() {
  auto& d = distinctQueueCalls_;
  for (; d.processed < queueCalls_.size(); ++d.processed) {
    const QueueCall& c = queueCalls_[d.processed];
    if (d.seen.insert(c.createdAtId).second) d.buffer->push_back(c);
  }
  return ListSnapshot<QueueCall>(d.buffer, d.buffer->size());
}

// Counts calls in progress as they are added. Code that puts a call into calls_ by another way has
// to count it too, as insertCallFront() does.
void CallActivityBloc::appendCalls(const std::vector<Call>& list) {
  for (const Call& c : list) {
    calls_.push_back(c);
    if (c.isInProgress()) ++inProgress_;
  }
}

// The three belong together. If `processed` stayed at 50 after the list was emptied, the next 50
// calls appended would be passed over by allCalls().
void CallActivityBloc::clearCalls() {
  calls_.clear();
  inProgress_ = 0;
  distinctCalls_.reset();
}

// Lets a freshly fetched record win over an older copy: with A, B held, a new B gives B, A, B, and
// the distinct view becomes B, A.
void CallActivityBloc::insertCallFront(const Call& call) {
  calls_.insert(calls_.begin(), call);
  if (call.isInProgress()) ++inProgress_;
  // The first occurrence now comes first: the distinct view is made again.
  distinctCalls_.reset();
}

// Appends only calls whose id is not held yet. The ids of the page go into `known` as well, so 1,
// 2 held and a page of 2, 3, 3 adds a single 3. A call already held keeps its present data.
void CallActivityBloc::checkIfNewCallFetched(const std::vector<Call>& list) {
  std::unordered_set<QString> known;
  for (const Call& c : calls_) known.insert(c.callId);
  std::vector<Call> fresh;
  for (const Call& c : list)
    if (known.insert(c.callId).second) fresh.push_back(c);
  appendCalls(fresh);
}

void CallActivityBloc::appendQueueCalls(const std::vector<QueueCall>& list) {
  queueCalls_.insert(queueCalls_.end(), list.begin(), list.end());
}

void CallActivityBloc::clearQueueCalls() {
  queueCalls_.clear();
  distinctQueueCalls_.reset();
}

// The view has to be rebuilt because its buffer can only grow at the end, while the new call
// belongs at the front.
void CallActivityBloc::insertQueueCallFront(const QueueCall& call) {
  queueCalls_.insert(queueCalls_.begin(), call);
  distinctQueueCalls_.reset();
}

// Compares by createdAtId, the key allQueueCalls() uses, and also drops repeats within the page
// itself.
void CallActivityBloc::checkIfNewQueueCallFetched(const std::vector<QueueCall>& list) {
  std::unordered_set<QString> known;
  for (const QueueCall& c : queueCalls_) known.insert(c.createdAtId);
  std::vector<QueueCall> fresh;
  for (const QueueCall& c : list)
    if (known.insert(c.createdAtId).second) fresh.push_back(c);
  appendQueueCalls(fresh);
}

// ---- search helpers ---------------------------------------------------------------

QString CallActivityBloc::cleanPhone(const QString& text) {
  // Reduces a number to its ASCII digits and a leading plus: " +1 (555) 010-2030" becomes
  // "+15550102030". A plus further inside is dropped.
  if (text.isEmpty()) return text;
  const QString t = text.trimmed();
  const bool plus = t.startsWith(u'+');
  QString digits;
  for (const QChar ch : t)
    if (ch >= u'0' && ch <= u'9') digits.append(ch);
  return plus ? QStringLiteral("+") + digits : digits;
}

// A call matches by name, ignoring case, or else by number. One without a name can still be found
// by its number.
std::vector<Call> CallActivityBloc::filterCallsBySearchQuery(const ListSnapshot<Call>& calls, const QString& query) {
  const QString lower = query.toLower();
  std::vector<Call> out;
  for (const Call& c : calls) {
    const QString name = c.calleeName.value_or(QString()).toLower();
    // Starting with, ending with or holding the text all come to holding it.
    bool match = c.calleeName && name.contains(lower);
    // Cleaning removes the separators from the stored number: "(555) 010-2030" is compared as
    // "5550102030", so the query "5550" finds it.
    if (!match && c.calleePhoneNumber) match = cleanPhone(*c.calleePhoneNumber).contains(query);
    if (match) out.push_back(c);
  }
  return out;
}

// Reads the filter bloc's state, not callFilter_. Without a filter bloc, or in any other state,
// the search covers all kinds.
CallFilterType CallActivityBloc::searchKind() const {
  if (!callFilterBloc_) return CallFilterType::all;
  switch (callFilterBloc_->state().kind) {
    case CallFilterState::Kind::incoming: return CallFilterType::incoming;
    case CallFilterState::Kind::outgoing: return CallFilterType::outgoing;
    case CallFilterState::Kind::missed: return CallFilterType::missed;
    default: return CallFilterType::all;
  }
}

// Applies the tests of predicateOf() to the kinds a search uses, so that a search result and a
// filtered list agree on what incoming, outgoing and missed mean.
std::vector<Call> CallActivityBloc::narrowedBy(CallFilterType kind, const std::vector<Call>& list) const {
  switch (kind) {
    case CallFilterType::incoming: return keep(list, isIncoming);
    case CallFilterType::outgoing: return keep(list, isOutgoing);
    case CallFilterType::missed: return keep(list, [](const Call& c) { return c.isMissed(); });
    case CallFilterType::all: break;
  }
  return list;
}

// Returns the list unchanged unless a queue search is active; otherwise it keeps the queues whose
// name starts with the text, in any case.
std::vector<QueueCall> CallActivityBloc::queueNamePrefix(const std::vector<QueueCall>& list) const {
  if (!queueSearchActive()) return list;
  const QString text = *queueSearchQuery_;
  return keep(list, [&text](const QueueCall& c) { return startsWithIgnoringCase(c.queueName, text); });
}

// ---- handlers ----------------------------------------------------------------------

void CallActivityBloc::registerHandlers() {
  on<LoadCallActivityEvent>([this](const LoadCallActivityEvent&) {
    // Page 1 is left to the fetch started below, so loading more goes on with page 2.
    callsPage_ = 2;
    clearCalls();
    // Shared so that the listener can cancel its own subscription. The handle is filled after
    // listen() returns, which is early enough because a ListStream delivers nothing before a later
    // turn of the event loop.
    auto reading = std::make_shared<StreamSubscription>();
    // The stored list is read away from the event loop: the fetch starts once it has
    // been shown (or enough of it), so the fresh pages still come after the stored ones.
    auto fetchOnce = std::make_shared<std::function<void()>>();
    auto stored = [this, reading, fetchOnce, alive = guard()](const std::vector<Call>& chunk) {
      if (!alive) return;
      appendCalls(chunk);
      // Enough is held, so reading stops here. A cancelled subscription gets no onDone, so the
      // fetch has to be started from this branch. The exchange empties the function, which keeps
      // it from running twice.
      if (calls_.size() >= kStoredHeld) {
        reading->cancel();
        if (auto f = std::exchange(*fetchOnce, {})) f();
      }
      // While a filter or a search is active the shown list is left alone, although calls_ keeps
      // growing.
      if (callFilter_ == UICallFilterType::all && !searchActive()) pushCalls(allCalls());
      add(CallActivitySelectedEvent{});
      // The timer is made sure of, and one tick is added at once so that the display does not wait
      // for the first interval.
      if (std::any_of(chunk.begin(), chunk.end(), [](const Call& c) { return c.isInProgress(); })) {
        ensureTimerStarted();
        add(CallActivityTimerUpdateEvent{core::DateTime::now()});
      }
    };
    *reading = callGetUseCase_.execute().listen(stored, [fetchOnce] {
      if (auto f = std::exchange(*fetchOnce, {})) f();
    });
    callDatabaseSubscription_ = *reading;
    // With a load already under way fetchOnce stays empty, and only the stored list is shown.
    if (callSyncUseCase_.isCallLoadingMore()) return;
    *fetchOnce = [this, alive = guard()] {
      if (alive) startCallsPagination();
    };
  });

  // The emitted state carries the full de-duplicated list whatever the filter is; only the push
  // depends on filter and search.
  on<CallActivitySelectedEvent>([this](const CallActivitySelectedEvent&) {
    if (callFilter_ == UICallFilterType::all && !searchActive()) pushCalls(allCalls());
    emit({CallActivityState::Kind::update, core::DateTime::now(), allCalls()});
  });

  on<OnAllFilterEvent>([this](const OnAllFilterEvent&) { onFilter(UICallFilterType::all); });
  on<OnIncomingFilterEvent>([this](const OnIncomingFilterEvent&) { onFilter(UICallFilterType::incoming); });
  on<OnOutgoingFilterEvent>([this](const OnOutgoingFilterEvent&) { onFilter(UICallFilterType::outgoing); });
  on<OnMissedFilterEvent>([this](const OnMissedFilterEvent&) { onFilter(UICallFilterType::missed); });

  on<OnSearchEvent>([this](const OnSearchEvent& e) {
    console(QStringLiteral("CallActivityBloc: Calls Search query: ") + e.query);
    searchQuery_ = e.query;
    // An empty query ends the search. The current filter's event is added again, and onFilter()
    // rebuilds the list from the stored calls.
    if (e.query.isEmpty()) {
      addFilterEventOfCurrentPill();
      return;
    }
    const std::vector<Call> found = filterCallsBySearchQuery(allCalls(), e.query);
    console(QStringLiteral("CallActivityBloc: filteredResult: ") + QString::number(found.size()));
    // The held calls answer first; the back end is asked only when none of them matches the text.
    if (found.empty()) {
      core::spawn(searchCalls(e.query), "CallActivityBloc search");
      return;
    }
    ListSnapshot<Call> result = snapshot(narrowedBy(searchKind(), found));
    pushCalls(result);
    emit({CallActivityState::Kind::update, core::DateTime::now(), result});
  });

  // Takes the event by value, as the coroutine goes on after the caller has returned. The list is
  // touched only after the delay and the look-ups, and each wait is followed by a check that the
  // bloc is still there.
  on<AddLastCallEvent>([this](AddLastCallEvent e) -> QCoro::Task<> {
    auto alive = guard();
    co_await core::time::sleep(kLastCallDelay);
    alive.check();
    const std::optional<Call> found = co_await alive(fetchLastCallWithRetry(e.call.callId, kLookups));
    console(QStringLiteral("[ CallActivityBloc ] AddLastCallEvent: ") + e.call.callId);
    if (!found) co_return;
    insertCallFront(*found);
    // The new call is in calls_ in any case, but under a narrower filter it is published only if
    // it passes that filter.
    if (callFilter_ == UICallFilterType::all) pushCalls(allCalls());
    else pushCalls(snapshot(keep(calls_, predicateOf(callFilter_))));
  });

  on<AddLastQueueCallEvent>([this](AddLastQueueCallEvent e) -> QCoro::Task<> {
    // Comes first because the interaction id is dereferenced below and is counted on only for
    // queue calls.
    if (!e.call.isQueueCall()) co_return;
    auto alive = guard();
    const QString interactionId = *e.call.interactionId;
    console(QStringLiteral("[ CallActivityBloc ] AddLastQueueCallEvent: ") + interactionId);
    co_await core::time::sleep(kLastCallDelay);
    alive.check();
    const std::optional<QueueCall> found = co_await alive(fetchLastQueueCallWithRetry(interactionId, kLookups));
    if (!found) co_return;
    insertQueueCallFront(*found);
    if (queueFilter_ == UIQueueFilterType::abandoned)
      pushQueueCalls(snapshot(keep(queueCalls_, [](const QueueCall& c) { return c.isMissed(); })));
    else
      pushQueueCalls(snapshot(queueCalls_));
  });

  on<CallLoadMoreEvent>([this](const CallLoadMoreEvent&) {
    // During a search, loading more asks for the next search page and leaves callsPage_ alone, so
    // normal paging resumes where it stopped.
    if (searchActive()) {
      console(QStringLiteral("CallActivityBloc: searchQuery: %1, Calls searching lazy loading with offset: %2")
                  .arg(*searchQuery_)
                  .arg(callsSearchPage_));
      core::spawn(searchCalls(*searchQuery_), "CallActivityBloc search");
      return;
    }
    if (callsPage_ > kLastPage || callSyncUseCase_.isCallLoadingMore()) return;
    callFetchSubscription_ =
        callSyncUseCase_.syncCalls(callsPage_).listen([this, alive = guard()](const std::vector<Call>& list) {
          // An empty list does not advance callsPage_, so the next CallLoadMoreEvent asks for the
          // same page again.
          if (!alive || list.empty()) return;
          checkIfNewCallFetched(list);
          if (callFilter_ == UICallFilterType::all) pushCalls(allCalls());
          ++callsPage_;
        });
  });

  // Follows the own-call load: stored chunks first, then the window, then perhaps a page without
  // dates. It starts no timer and emits no state, so listeners learn of new queue calls through
  // the pushes alone.
  on<LoadQueueCallActivityEvent>([this](const LoadQueueCallActivityEvent&) {
    queueCallsPage_ = 2;
    clearQueueCalls();
    auto reading = std::make_shared<StreamSubscription>();
    // As for the own calls: the fetch starts once the stored list has been shown.
    auto fetchOnce = std::make_shared<std::function<void()>>();
    auto stored = [this, reading, fetchOnce, alive = guard()](const std::vector<QueueCall>& chunk) {
      if (!alive) return;
      appendQueueCalls(chunk);
      // As above, a cancelled reading gets no onDone, so the fetch must be started here.
      if (queueCalls_.size() >= kStoredHeld) {
        reading->cancel();
        if (auto f = std::exchange(*fetchOnce, {})) f();
      }
      if (queueFilter_ == UIQueueFilterType::all && !queueSearchActive()) pushQueueCalls(allQueueCalls());
    };
    *reading = queueCallGetUseCase_.execute().listen(stored, [fetchOnce] {
      if (auto f = std::exchange(*fetchOnce, {})) f();
    });
    queueCallDatabaseSubscription_ = *reading;
    if (queueCallSyncUseCase_.isQueueCallsLoadingMore()) return;
    *fetchOnce = [this, alive = guard()] {
      if (!alive) return;
      queueCallFetchSubscription_ =
          queueCallSyncUseCase_.syncQueueCallsPagination(queueCallsDateFrom_, queueCallsDateTo_)
              .listen([this, alive](const std::vector<QueueCall>& list) {
                if (!alive) return;
                checkIfNewQueueCallFetched(list);
                if (queueFilter_ == UIQueueFilterType::all && !queueSearchActive()) pushQueueCalls(allQueueCalls());
                // The extra page is asked for when the window brought nothing, even with many
                // stored calls held, or when fewer than kFewCalls distinct ones are held after the
                // merge.
                if (list.empty() || allQueueCalls().size() < kFewCalls) {
                  // No handle is kept, so onClose() cannot cancel this listener; `alive` is what
                  // stops it.
                  queueCallSyncUseCase_.syncQueueCalls().listen([this, alive](const std::vector<QueueCall>& page) {
                    if (!alive || page.empty()) return;
                    checkIfNewQueueCallFetched(page);
                    if (queueFilter_ == UIQueueFilterType::all && !queueSearchActive()) pushQueueCalls(allQueueCalls());
                  });
                }
              });
    };
  });

  on<QueueCallSelectedEvent>([this](const QueueCallSelectedEvent&) {
    if (queueFilter_ == UIQueueFilterType::all) pushQueueCalls(allQueueCalls());
  });

  // Searches the held queue calls only and publishes the result even when it is empty. The back
  // end is not asked until a QueueCallLoadMoreEvent arrives.
  on<OnQueueCallSearchEvent>([this](const OnQueueCallSearchEvent& e) {
    console(QStringLiteral("CallActivityBloc: QueueCalls Search query: ") + e.query);
    queueSearchQuery_ = e.query;
    if (e.query.isEmpty()) {
      add(ResetQueueSearchQueryEvent{});
      return;
    }
    const bool abandoned = queueFilter_ == UIQueueFilterType::abandoned;
    pushQueueCalls(snapshot(keep(allQueueCalls(), [&e, abandoned](const QueueCall& c) {
      return startsWithIgnoringCase(c.queueName, e.query) && (!abandoned || c.isMissed());
    })));
  });

  // Shared by both filter events. The active search is applied first and the missed test second,
  // so changing the filter keeps the search text in force.
  auto queueFilter = [this](UIQueueFilterType f) {
    queueFilter_ = f;
    queueCallsSearchPage_ = 2;
    std::vector<QueueCall> list = queueNamePrefix(queueCalls_);
    if (f == UIQueueFilterType::abandoned) list = keep(list, [](const QueueCall& c) { return c.isMissed(); });
    pushQueueCalls(snapshot(std::move(list)));
  };
  on<OnQueueAllFilterEvent>([queueFilter](const OnQueueAllFilterEvent&) { queueFilter(UIQueueFilterType::all); });
  on<OnQueueAbandonedFilterEvent>(
      [queueFilter](const OnQueueAbandonedFilterEvent&) { queueFilter(UIQueueFilterType::abandoned); });

  // The query itself is not cleared here: OnQueueCallSearchEvent stored the empty text before it
  // added this event.
  on<ResetQueueSearchQueryEvent>([this](const ResetQueueSearchQueryEvent&) {
    queueCallsSearchPage_ = 2;
    std::vector<QueueCall> list = queueNamePrefix(queueCalls_);
    if (queueFilter_ == UIQueueFilterType::abandoned) list = keep(list, [](const QueueCall& c) { return c.isMissed(); });
    pushQueueCalls(snapshot(std::move(list)));
  });

  on<QueueCallLoadMoreEvent>([this](const QueueCallLoadMoreEvent&) {
    if (queueSearchActive()) {
      console(QStringLiteral("CallActivityBloc: searchQuery: %1, QueueCalls lazy loading blocked with offset: %2")
                  .arg(*queueSearchQuery_)
                  .arg(queueCallsSearchPage_));
      core::spawn(searchQueueCalls(*queueSearchQuery_), "CallActivityBloc queue search");
      return;
    }
    if (queueCallsPage_ > kLastPage || queueCallSyncUseCase_.isQueueCallsLoadingMore()) return;
    queueCallFetchSubscription_ = queueCallSyncUseCase_.syncQueueCalls(queueCallsPage_)
                                      .listen([this, alive = guard()](const std::vector<QueueCall>& list) {
                                        // As with the own calls, an empty list leaves the page
                                        // number where it is.
                                        if (!alive || list.empty()) return;
                                        checkIfNewQueueCallFetched(list);
                                        if (queueFilter_ == UIQueueFilterType::all) pushQueueCalls(allQueueCalls());
                                        ++queueCallsPage_;
                                      });
  });
}

// Fetches the recent window and merges it into the held list. It runs after the stored calls have
// been read, so checkIfNewCallFetched() appends only what the database did not already supply.
void CallActivityBloc::startCallsPagination() {
  auto page = [this, alive = guard()](const std::vector<Call>& list) {
    if (!alive) return;
    checkIfNewCallFetched(list);
    if (callFilter_ == UICallFilterType::all && !searchActive()) pushCalls(allCalls());
    add(CallActivitySelectedEvent{});
    // Too little to show: either the window was empty or fewer than kFewCalls distinct calls are
    // held. The request without dates then reaches further back than the five days.
    if (list.empty() || allCalls().size() < kFewCalls) {
      // Not kept: the page lands in the database and, while the whole list shows, on the
      // stream as it came.
      callSyncUseCase_.syncCalls().listen([this, alive](const std::vector<Call>& synced) {
        if (!alive || synced.empty()) return;
        // Merged into what is held: shown alone, the list would shrink to this page and
        // lose it again at the next push.
        checkIfNewCallFetched(synced);
        if (callFilter_ == UICallFilterType::all && !searchActive()) pushCalls(allCalls());
      });
    }
    if (std::any_of(list.begin(), list.end(), [](const Call& c) { return c.isInProgress(); })) {
      ensureTimerStarted();
      add(CallActivityTimerUpdateEvent{core::DateTime::now()});
    }
  };
  callFetchSubscription_ = callSyncUseCase_.initialCallsPagination(callsDateFrom_, callsDateTo_).listen(page);
}

// Rebuilds the list from the stored calls instead of narrowing what is held. Each chunk is
// appended and the whole list so far is filtered and published again, so the view fills up step by
// step. No fetch from the back end is started here.
void CallActivityBloc::onFilter(UICallFilterType filter) {
  callFilter_ = filter;
  callsSearchPage_ = 2;
  clearCalls();
  auto reading = std::make_shared<StreamSubscription>();
  *reading =
      callGetUseCase_.execute().listen([this, filter, reading, alive = guard()](const std::vector<Call>& chunk) {
        if (!alive) return;
        appendCalls(chunk);
        // Stops further chunks; the present one is still filtered and published below.
        if (calls_.size() >= kStoredHeld) reading->cancel();
        // An active search outlives the change of filter: the text is matched first, then the new
        // filter's test is applied.
        if (searchActive()) {
          const std::vector<Call> found = filterCallsBySearchQuery(allCalls(), *searchQuery_);
          pushCalls(snapshot(keep(found, predicateOf(filter))));
        } else if (filter == UICallFilterType::all) {
          pushCalls(allCalls());
        } else {
          pushCalls(snapshot(keep(calls_, predicateOf(filter))));
        }
      });
  callDatabaseSubscription_ = *reading;
  // calls_ was emptied above and the stream delivers on a later turn, so the state emitted here
  // carries an empty list. The calls follow through pushCalls().
  ListSnapshot<Call> now;
  switch (filter) {
    case UICallFilterType::all: now = allCalls(); break;
    case UICallFilterType::missed: now = snapshot(keep(allCalls(), predicateOf(filter))); break;
    default: now = snapshot(keep(calls_, predicateOf(filter))); break;
  }
  emit({CallActivityState::Kind::update, core::DateTime::now(), now});
  // Choosing the missed filter reports the count as 0.
  if (filter == UICallFilterType::missed) ports_.missedCallCount(0);
}

void CallActivityBloc::addFilterEventOfCurrentPill() {
  switch (searchKind()) {
    case CallFilterType::missed: add(OnMissedFilterEvent{}); break;
    case CallFilterType::outgoing: add(OnOutgoingFilterEvent{}); break;
    case CallFilterType::incoming: add(OnIncomingFilterEvent{}); break;
    case CallFilterType::all: add(OnAllFilterEvent{}); break;
  }
}

// The text is not sent: the back end supplies the next page of the chosen kind, and the text is
// matched here against held and fetched calls together. The fetched calls are published but not
// added to calls_.
QCoro::Task<> CallActivityBloc::searchCalls(QString query) {
  if (query.isEmpty()) co_return;
  auto alive = guard();
  // Kind and page are read before the await, so a filter changed meanwhile does not alter how this
  // answer is narrowed.
  const CallFilterType kind = searchKind();
  const int page = callsSearchPage_;
  const std::vector<Call> found = co_await alive(callSyncUseCase_.searchCalls(kind, page));
  ++callsSearchPage_;
  std::vector<Call> all = allCalls().toVector();
  all.insert(all.end(), found.begin(), found.end());
  const std::vector<Call> matching = filterCallsBySearchQuery(snapshot(std::move(all)), query);
  pushCalls(snapshot(narrowedBy(kind, matching)));
}

// Sends the trimmed text to the back end and then keeps, from held and fetched calls together, the
// queues whose name starts with it. Text made of blanks only does nothing.
QCoro::Task<> CallActivityBloc::searchQueueCalls(QString text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) co_return;
  auto alive = guard();
  const QueueCallFilterType kind =
      queueFilter_ == UIQueueFilterType::abandoned ? QueueCallFilterType::abandoned : QueueCallFilterType::all;
  const int page = queueCallsSearchPage_;
  const std::vector<QueueCall> found = co_await alive(queueCallSyncUseCase_.searchQueueCalls(kind, page, trimmed));
  ++queueCallsSearchPage_;
  std::vector<QueueCall> all = allQueueCalls().toVector();
  all.insert(all.end(), found.begin(), found.end());
  pushQueueCalls(snapshot(keep(all, [&trimmed](const QueueCall& c) {
    return !c.queueName.isEmpty() && startsWithIgnoringCase(c.queueName, trimmed);
  })));
}

// Looks up to `tries` times and stops at the first hit. Every miss is followed by kRetryDelay, the
// last one too: with 3 tries and no hit there are 3 look-ups and 3 waits before nullopt. With 0 it
// returns at once.
QCoro::Task<std::optional<Call>> CallActivityBloc::fetchLastCallWithRetry(QString callId, int tries) {
  auto alive = guard();
  for (; tries >= 1; --tries) {
    const std::optional<Call> found = co_await alive(callFetchUseCase_.fetchCall(callId));
    if (found) co_return found;
    co_await core::time::sleep(kRetryDelay);
    alive.check();
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<QueueCall>> CallActivityBloc::fetchLastQueueCallWithRetry(QString interactionId, int tries) {
  auto alive = guard();
  for (; tries >= 1; --tries) {
    const std::optional<QueueCall> found = co_await alive(queueCallSyncUseCase_.fetchQueueCall(interactionId));
    if (found) co_return found;
    co_await core::time::sleep(kRetryDelay);
    alive.check();
  }
  co_return std::nullopt;
}

// Leaves a running timer as it is. A timer made here differs from the one the constructor makes:
// it cancels itself on the first tick that finds no call in progress or a closed bloc.
void CallActivityBloc::ensureTimerStarted() {
  if (timer_.isActive()) return;
  timer_.cancel();
  timer_ = core::time::repeating(kTick, this, [this] {
    if (!isClosed() && anyInProgress()) {
      add(CallActivityTimerUpdateEvent{core::DateTime::now()});
      return;
    }
    timer_.cancel();
  });
}

// Acts on changes only. The first report counts as one, since nothing is remembered yet: online,
// online, offline, online loads both lists twice, on the first and the fourth report.
void CallActivityBloc::onConnectivity(bool online) {
  if (lastConnectivity_ && *lastConnectivity_ == online) return;
  lastConnectivity_ = online;
  console(QStringLiteral("CallActivityBloc: Connection status changed - has internet: ") +
          (online ? QStringLiteral("true") : QStringLiteral("false")));
  if (!online) return;
  console(QStringLiteral("CallActivityBloc: Fetching calls & queue calls"));
  add(LoadCallActivityEvent{});
  add(LoadQueueCallActivityEvent{});
}

// Follows a live call from its first event to its end. The event is taken by value because the
// coroutine suspends before reading it, when the sender's reference may be gone.
QCoro::Task<> CallActivityBloc::onCallEvent(graphql::ExternalCallSubscription event) {
  auto alive = guard();
  const std::optional<QString> me = co_await alive(ports_.userId());
  if (!me || me->isEmpty()) {
    console(QStringLiteral("User ID not found"));
    co_return;
  }
  const QString eventUser = event.userId.value_or(QString());
  // An event without a user id reads as the empty text, which cannot equal the id checked above,
  // so it is ignored too.
  if (eventUser != *me) {
    console(QStringLiteral("UserId not matching: ") + eventUser + QStringLiteral(" : ") + *me);
    co_return;
  }
  const QString callId = event.callId.value_or(QString());
  // Looked up after the await on purpose: other events may change pendingCalls_ during it. Nothing
  // below suspends, so the iterator stays valid until the erase.
  auto it = std::find_if(pendingCalls_.begin(), pendingCalls_.end(), [&callId](const Call& c) { return c.callId == callId; });
  Call copy;
  QString status;
  if (it == pendingCalls_.end()) {
    copy = conversions::fromExternalCallSubscription(event);
    status = copy.status;
    // A call whose first event already ends it (a short missed call, a late subscriber)
    // is finished now; parked, it would wait for an event that never comes.
    if (status != u"COMPLETED" && status != u"MISSED") {
      pendingCalls_.push_back(copy);
      co_return;
    }
  } else {
    const Call pending = *it;
    // An event without a status takes over the pending one and so ends at the next line. A
    // repeated status is dropped in the same way, together with any new duration it brings.
    status = event.status ? conversions::enumNameText(event.status) : pending.status;
    if (status == pending.status) co_return;
    Call::Changes changes;
    changes.status = status;
    if (event.duration) changes.duration = entities::Number(*event.duration);
    if (event.createdAt) changes.createdAt = event.createdAt->toLocal();
    copy = pending.copyWith(changes);
    // No answer time in the event clears the pending call's one.
    copy.answeredAt = event.answeredAt ? std::optional<QString>(event.answeredAt->toLocal().toIso8601String()) : std::nullopt;
    // The updated copy replaces the old entry and moves to the end. `pending` was copied
    // beforehand, since erasing invalidates the iterator.
    pendingCalls_.erase(it);
    pendingCalls_.push_back(copy);
  }

  if (status == u"COMPLETED" || status == u"MISSED") {
    // The call is over and must not stay pending. For a first event that already ends the call
    // there is nothing to remove.
    std::erase_if(pendingCalls_, [&copy](const Call& c) { return c.callId == copy.callId; });
    if (copy.isQueueCall()) add(AddLastQueueCallEvent{copy});
    else add(AddLastCallEvent{copy});
    const std::optional<QString> stored = ports_.storedUserId();
    // Reported only when the call's user is both the signed-in user and the stored one; without a
    // stored user nothing is reported.
    if (status == u"MISSED" && stored && copy.userId == *me && copy.userId == *stored) ports_.missedCallCount(1);
  }
  // Reached only when a pending call changes to this status, since a first event with it is parked
  // above and returns.
  if (status == u"IN_PROGRESS") {
    ensureTimerStarted();
    add(CallActivityTimerUpdateEvent{core::DateTime::now()});
  }
}

}  // namespace call_activity
