#pragma once
// The call history behind the CALLS page's history tab: the user's own calls and the
// queue calls held in memory, published on two list streams. Filled from the local
// database and the back end, narrowed by the filter pills and the search boxes, paged
// when the list is scrolled, extended by the company's pushed call events as the
// user's calls finish, and reloaded when the network comes back. Sets the missed-call
// count of the application.

#include "core/bloc/bloc.h"
#include "core/time/clock.h"
#include "entities/call.h"
#include "entities/queue_call.h"
#include "features/calls/call_activity/domain/list_snapshot.h"
#include "features/calls/call_activity/domain/use_cases/calls/call_use_cases.h"
#include "features/calls/call_activity/domain/use_cases/queue_calls/queue_call_use_cases.h"
#include "features/calls/call_activity/presentation/blocs/call_activity/call_activity_event.h"
#include "features/calls/call_activity/presentation/blocs/call_activity/call_activity_state.h"
#include "graphql/schema_types.h"
#include "sip/connectivity_source.h"

#include <QMetaObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

namespace bloc {
class AppBloc;
}

namespace call_activity {

class CallFilterBloc;

// What the history uses outside itself; each empty member takes the program's own.
struct CallActivityPorts {
  // A whole new data stack for each use case.
  std::function<std::shared_ptr<CallRepository>()> callRepository;
  std::function<std::shared_ptr<QueueCallRepository>()> queueCallRepository;
  // The connection manager's status stream; none: no reloads on reconnection.
  QPointer<sip::ConnectivitySource> connectivity;
  // Follows the subscription manager's pushed call events for as long as `context` lives.
  std::function<QMetaObject::Connection(QObject* context, std::function<void(const graphql::ExternalCallSubscription&)>)>
      callEvents;
  // The token's user id claim (ServiceClient.userId).
  std::function<QCoro::Task<std::optional<QString>>()> userId;
  // The stored signed-in user's id.
  std::function<std::optional<QString>()> storedUserId;
  // Receives the missed-call count; by default AppMissedCallCountUpdateEvent to the AppBloc.
  std::function<void(int)> missedCallCount;
};

class CallActivityBloc : public core::bloc::Bloc<CallActivityState> {
  Q_OBJECT
 public:
  CallActivityBloc(bloc::AppBloc* appBloc, CallFilterBloc* callFilterBloc, CallActivityPorts ports = {});
  ~CallActivityBloc() override;

  // The two list streams, replaying to a new listener the latest list pushed (the
  // list the view shows) and then following. Listening ends with `context`.
  QMetaObject::Connection listenCalls(QObject* context, std::function<void(const ListSnapshot<entities::Call>&)> fn);
  QMetaObject::Connection listenQueueCalls(QObject* context,
                                           std::function<void(const ListSnapshot<entities::QueueCall>&)> fn);
  const std::optional<ListSnapshot<entities::Call>>& latestCalls() const { return latestCalls_; }
  const std::optional<ListSnapshot<entities::QueueCall>>& latestQueueCalls() const { return latestQueueCalls_; }

  // The held lists without repeated call ids (createdAtId for queue calls), first kept.
  ListSnapshot<entities::Call> allCalls();
  ListSnapshot<entities::QueueCall> allQueueCalls();

  // The own-call search match: the contact's name in any letter case, or the contact's
  // cleaned number, holding the query as typed.
  static std::vector<entities::Call> filterCallsBySearchQuery(const ListSnapshot<entities::Call>& calls,
                                                              const QString& query);
  // Trimmed, digits only, a leading "+" kept; an empty text as it is.
  static QString cleanPhone(const QString& text);

  // The day window both fetches use, fixed at construction: 00:00:00 four days before
  // today to 23:59:59 today (local).
  core::DateTime callsDateFrom() const { return callsDateFrom_; }
  core::DateTime callsDateTo() const { return callsDateTo_; }
  int callsPage() const { return callsPage_; }
  int queueCallsPage() const { return queueCallsPage_; }
  int callsSearchPage() const { return callsSearchPage_; }
  int queueCallsSearchPage() const { return queueCallsSearchPage_; }
  const std::vector<entities::Call>& pendingCalls() const { return pendingCalls_; }
  const std::vector<entities::Call>& heldCalls() const { return calls_; }
  const std::vector<entities::QueueCall>& heldQueueCalls() const { return queueCalls_; }
  UICallFilterType callFilter() const { return callFilter_; }
  UIQueueFilterType queueFilter() const { return queueFilter_; }

  static constexpr std::chrono::seconds kTick{1};
  static constexpr std::chrono::seconds kLastCallDelay{5};
  static constexpr std::chrono::seconds kRetryDelay{4};
  static constexpr int kLookups = 10;
  static constexpr int kLastPage = 100000;
  static constexpr std::size_t kFewCalls = 10;
  // The stored calls (and queue calls) a load or a pill holds at most: the newest,
  // as many as one page without a window brings. Older ones come with scrolling.
  static constexpr std::size_t kStoredHeld = 500;

 Q_SIGNALS:
  void callListPushed();
  void queueCallListPushed();

 protected:
  void onClose() override;

 private:
  // A list without repeats, extended in place while its source only grows.
  template <class T>
  struct Distinct {
    std::shared_ptr<std::vector<T>> buffer;
    std::unordered_set<QString> seen;
    std::size_t processed = 0;
    void reset() {
      buffer = std::make_shared<std::vector<T>>();
      seen.clear();
      processed = 0;
    }
  };

  void registerHandlers();
  void pushCalls(ListSnapshot<entities::Call> list);
  void pushQueueCalls(ListSnapshot<entities::QueueCall> list);
  bool searchActive() const { return searchQuery_ && !searchQuery_->isEmpty(); }
  bool queueSearchActive() const { return queueSearchQuery_ && !queueSearchQuery_->isEmpty(); }

  // Every change of `calls_` goes through these, so the distinct view and the count of
  // calls in progress follow.
  void appendCalls(const std::vector<entities::Call>& list);
  void clearCalls();
  void insertCallFront(const entities::Call& call);
  void checkIfNewCallFetched(const std::vector<entities::Call>& list);
  void appendQueueCalls(const std::vector<entities::QueueCall>& list);
  void clearQueueCalls();
  void insertQueueCallFront(const entities::QueueCall& call);
  void checkIfNewQueueCallFetched(const std::vector<entities::QueueCall>& list);
  bool anyInProgress() const { return inProgress_ > 0; }

  void onFilter(UICallFilterType filter);
  // The first pages of the own calls from the back end (after the stored ones were shown).
  void startCallsPagination();
  void addFilterEventOfCurrentPill();
  CallFilterType searchKind() const;
  std::vector<entities::Call> narrowedBy(CallFilterType kind, const std::vector<entities::Call>& list) const;
  QCoro::Task<> searchCalls(QString query);
  QCoro::Task<> searchQueueCalls(QString text);
  QCoro::Task<std::optional<entities::Call>> fetchLastCallWithRetry(QString callId, int tries);
  QCoro::Task<std::optional<entities::QueueCall>> fetchLastQueueCallWithRetry(QString interactionId, int tries);
  void ensureTimerStarted();
  void onConnectivity(bool online);
  QCoro::Task<> onCallEvent(graphql::ExternalCallSubscription event);
  std::vector<entities::QueueCall> queueNamePrefix(const std::vector<entities::QueueCall>& list) const;

  bloc::AppBloc* appBloc_;
  QPointer<CallFilterBloc> callFilterBloc_;
  CallActivityPorts ports_;

  CallGetUseCase callGetUseCase_;
  CallSyncUseCase callSyncUseCase_;
  CallFetchUseCase callFetchUseCase_;
  QueueCallSyncUseCase queueCallSyncUseCase_;
  QueueCallGetUseCase queueCallGetUseCase_;

  std::vector<entities::Call> calls_;
  Distinct<entities::Call> distinctCalls_;
  int inProgress_ = 0;
  std::vector<entities::QueueCall> queueCalls_;
  Distinct<entities::QueueCall> distinctQueueCalls_;
  std::vector<entities::Call> pendingCalls_;

  core::time::Timer timer_;
  int callsPage_ = 2;
  int queueCallsPage_ = 2;
  int callsSearchPage_ = 2;
  int queueCallsSearchPage_ = 2;
  core::DateTime callsDateFrom_, callsDateTo_, queueCallsDateFrom_, queueCallsDateTo_;
  std::optional<QString> searchQuery_;
  std::optional<QString> queueSearchQuery_;
  UICallFilterType callFilter_ = UICallFilterType::all;
  UIQueueFilterType queueFilter_ = UIQueueFilterType::all;
  std::optional<ListSnapshot<entities::Call>> latestCalls_;
  std::optional<ListSnapshot<entities::QueueCall>> latestQueueCalls_;

  StreamSubscription callFetchSubscription_, callDatabaseSubscription_, queueCallFetchSubscription_,
      queueCallDatabaseSubscription_;
  QMetaObject::Connection connectivitySubscription_;
  QMetaObject::Connection liveFeedSubscription_;
  std::optional<bool> lastConnectivity_;
};

}  // namespace call_activity
