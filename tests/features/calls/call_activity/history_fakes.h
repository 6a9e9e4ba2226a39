/*
 * Gives the call history in-memory repositories whose answers a test sets beforehand and whose
 * requests it can read afterwards. The test fills a CallWorld and a QueueWorld; the fakes hold
 * these by shared pointer, so fakes made over the same world see and change the same data. Answers
 * leave through listsOf, for streams, and ready, for single results. historyOver puts both fakes
 * behind the ports of a CallActivityBloc, and the caller keeps the worlds to change answers or
 * check what was asked while the bloc runs.
 */
#pragma once
// In-memory stand-ins for the history's repositories: the stored lists, the pages a
// fetch gives, what each request asked for. They only stand in where timing or
// faults matter; the real data layer is tested against the GraphQL test server.

#include "features/calls/call_activity/domain/repositories/call_repository.h"
#include "features/calls/call_activity/domain/repositories/queue_call_repository.h"
#include "features/calls/call_activity/presentation/blocs/call_activity/call_activity_bloc.h"

#include <map>
#include <memory>

namespace call_activity::testing {

// Producers are plain coroutines taking their values: a lambda coroutine's captures
// do not reliably outlive its first suspension under GCC 12.
template <class T>
QCoro::Task<> giveLists(typename ListStream<T>::Sink sink, std::vector<std::vector<T>> lists) {
  // Every inner list is an event of its own, empty ones included: {page, {}} adds twice, while an
  // empty outer vector adds nothing.
  for (const auto& l : lists) sink.add(l);
  co_return;
}
template <class T>
ListStream<T> listsOf(std::vector<std::vector<T>> lists) {
  // The lambda is an ordinary function, not a coroutine. It copies its captured lists into
  // giveLists' parameters, so the coroutine frame owns them once the lambda has returned.
  return ListStream<T>([lists](typename ListStream<T>::Sink sink) { return giveLists<T>(sink, lists); });
}
template <class T>
QCoro::Task<T> ready(T value) {
  // A QCoro task starts running at once, so the value is already there when the caller awaits it.
  co_return value;
}

inline entities::Call call(const QString& id, const QString& status = QStringLiteral("COMPLETED"),
                           const QString& direction = QStringLiteral("INBOUND"), const QString& name = QString(),
                           const QString& number = QString()) {
  entities::Call c;
  c.callId = id;
  // call("7") has callId "7" and id "log-7", so the two keys can be told apart in a check.
  c.id = QStringLiteral("log-") + id;
  c.status = status;
  c.direction = direction;
  // An empty name or number leaves the field at the entity's default instead of storing an empty
  // string.
  if (!name.isEmpty()) c.calleeName = name;
  if (!number.isEmpty()) c.calleePhoneNumber = number;
  return c;
}

inline entities::QueueCall queueCall(const QString& key, const QString& queueName, bool missed = false) {
  entities::QueueCall q;
  q.createdAtId = key;
  // queueCall("5", ...) gets createdAtId "5" and interactionId "i-5".
  q.interactionId = QStringLiteral("i-") + key;
  q.queueName = queueName;
  q.status = missed ? QStringLiteral("MISSED") : QStringLiteral("COMPLETED");
  return q;
}

// What the history's own-call stacks share: the stored calls and the back end's pages.
struct CallWorld {
  std::vector<entities::Call> stored;
  // Given for any window request, whatever its dates, limit or offset.
  std::vector<entities::Call> windowPage;
  std::map<int, std::vector<entities::Call>> pages;  // pages without a window, by number
  std::vector<int> pagesAsked;
  int windowPagesAsked = 0;
  std::vector<entities::Call> searchPage;
  std::vector<std::pair<CallFilterType, int>> searches;
  // With 2 here, the first two look-ups of the id give nothing and the third reads lookupResults.
  std::map<QString, int> lookupsUntilFound;  // call id -> failed look-ups before it is found
  std::map<QString, entities::Call> lookupResults;
  std::vector<QString> lookups;
  QString contactType;
  int contactTypeRequests = 0;
  bool loadingMore = false;
  int disposed = 0;
};

class FakeCallRepository final : public CallRepository {
 public:
  explicit FakeCallRepository(std::shared_ptr<CallWorld> w) : w_(std::move(w)) {}
  ListStream<entities::Call> syncCalls(int, int offset) override {
    w_->pagesAsked.push_back(offset);
    // An offset the test never set is inserted as an empty page, so asking for it gives two empty
    // lists rather than failing. A set page is likewise followed by an empty list.
    return listsOf<entities::Call>({w_->pages[offset], {}});
  }
  ListStream<entities::Call> syncCallsPagination(core::DateTime, core::DateTime, int, int) override {
    ++w_->windowPagesAsked;
    return listsOf<entities::Call>({w_->windowPage, {}});
  }
  QCoro::Task<std::vector<entities::Call>> searchCalls(CallFilterType type, int, int offset) override {
    w_->searches.emplace_back(type, offset);
    return ready(w_->searchPage);
  }
  // Saving changes nothing, so `stored` stays exactly what the test put there.
  void saveCalls(const std::vector<entities::Call>&) override {}
  QCoro::Task<std::optional<entities::Call>> fetchCall(QString callId) override {
    w_->lookups.push_back(callId);
    // An id without a count is inserted with 0 and is therefore looked up in lookupResults at
    // once; if it has no entry there either, the answer is nullopt.
    int& left = w_->lookupsUntilFound[callId];
    std::optional<entities::Call> found;
    if (left > 0) --left;
    else if (auto it = w_->lookupResults.find(callId); it != w_->lookupResults.end()) found = it->second;
    return ready(found);
  }
  ListStream<entities::Call> getCalls() override {
    std::vector<std::vector<entities::Call>> chunks;
    // 250 stored calls leave as 100, 100 and 50, in the order the test gave them; with nothing
    // stored there is no chunk at all.
    for (std::size_t i = 0; i < w_->stored.size(); i += 100)
      chunks.emplace_back(w_->stored.begin() + long(i), w_->stored.begin() + long(std::min(w_->stored.size(), i + 100)));
    return listsOf<entities::Call>(chunks);
  }
  QCoro::Task<QString> fetchContactType(QString) override {
    ++w_->contactTypeRequests;
    return ready(w_->contactType);
  }
  bool isCallsLoadingMore() const override { return w_->loadingMore; }
  void dispose() override { ++w_->disposed; }

 private:
  std::shared_ptr<CallWorld> w_;
};

struct QueueWorld {
  std::vector<entities::QueueCall> stored;
  std::vector<entities::QueueCall> windowPage;
  std::map<int, std::vector<entities::QueueCall>> pages;
  std::vector<int> pagesAsked;
  std::vector<entities::QueueCall> searchPage;
  std::vector<std::tuple<QueueCallFilterType, int, QString>> searches;
  std::map<QString, entities::QueueCall> lookupResults;
  std::vector<QString> lookups;
  bool loadingMore = false;
  int disposed = 0;
};

class FakeQueueCallRepository final : public QueueCallRepository {
 public:
  explicit FakeQueueCallRepository(std::shared_ptr<QueueWorld> w) : w_(std::move(w)) {}
  ListStream<entities::QueueCall> syncQueueCalls(int, int offset) override {
    w_->pagesAsked.push_back(offset);
    // Unlike a page of own calls, the queue page comes alone, with no empty list after it.
    return listsOf<entities::QueueCall>({w_->pages[offset]});
  }
  ListStream<entities::QueueCall> syncQueueCallsPagination(core::DateTime, core::DateTime, int, int) override {
    return listsOf<entities::QueueCall>({w_->windowPage, {}});
  }
  QCoro::Task<std::vector<entities::QueueCall>> searchQueueCalls(QueueCallFilterType type, int, int offset,
                                                                 QString text) override {
    w_->searches.emplace_back(type, offset, text);
    return ready(w_->searchPage);
  }
  void saveQueueCalls(const std::vector<entities::QueueCall>&) override {}
  QCoro::Task<std::optional<entities::QueueCall>> fetchQueueCall(QString interactionId) override {
    // Keyed by interaction id, and with no countdown of failures: an entry in lookupResults is
    // found on the first try.
    w_->lookups.push_back(interactionId);
    std::optional<entities::QueueCall> found;
    if (auto it = w_->lookupResults.find(interactionId); it != w_->lookupResults.end()) found = it->second;
    return ready(found);
  }
  ListStream<entities::QueueCall> getQueueCalls() override {
    std::vector<std::vector<entities::QueueCall>> chunks;
    // The stored queue calls leave as one list whatever their number, and an empty store gives no
    // list.
    if (!w_->stored.empty()) chunks.push_back(w_->stored);
    return listsOf<entities::QueueCall>(chunks);
  }
  bool isQueueCallsLoadingMore() const override { return w_->loadingMore; }
  void dispose() override { ++w_->disposed; }

 private:
  std::shared_ptr<QueueWorld> w_;
};

// The history state holder over these worlds, for user "u1", with no pushed events and
// the missed-call count dropped: what the screens and the benchmark need of it.
inline std::unique_ptr<CallActivityBloc> historyOver(std::shared_ptr<CallWorld> calls, std::shared_ptr<QueueWorld> queues,
                                                     CallFilterBloc* filter) {
  CallActivityPorts p;
  // Each call of the factory makes a new fake over the same world, so counts such as `disposed`
  // add up across them.
  p.callRepository = [calls] { return std::make_shared<FakeCallRepository>(calls); };
  p.queueCallRepository = [queues] { return std::make_shared<FakeQueueCallRepository>(queues); };
  // The handler is dropped and an unconnected Connection returned, so no event can reach the bloc
  // this way.
  p.callEvents = [](QObject*, std::function<void(const graphql::ExternalCallSubscription&)>) { return QMetaObject::Connection(); };
  p.userId = [] { return ready<std::optional<QString>>(QStringLiteral("u1")); };
  p.storedUserId = [] { return std::optional<QString>(QStringLiteral("u1")); };
  p.missedCallCount = [](int) {};
  return std::make_unique<CallActivityBloc>(nullptr, filter, p);
}

}  // namespace call_activity::testing
