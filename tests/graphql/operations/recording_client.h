#pragma once
// A client that records what the operations hand it and answers with whatever the
// test set. For the pattern's own rules (documents, variables, options, reading);
// the round trip to a real server is in the integration tests.

#include "await_task.h"
#include "graphql/client.h"

#include <QCoro/QCoroTask>
#include <exception>
#include <optional>
#include <type_traits>
#include <vector>

namespace graphql::testing {

class FakeSubscription : public ClientSubscription {
 public:
  void cancel() override { cancelled = true; }
  void push(const Answer& a) { Q_EMIT eventReceived(a); }
  void fail(const OperationError& e) { Q_EMIT error(e); }
  void end() { Q_EMIT ended(); }
  bool cancelled = false;
};

class RecordingClient : public Client {
 public:
  QCoro::Task<Answer> query(ClientOptions options) override {
    queries.push_back(options);
    co_return next;
  }
  QCoro::Task<Answer> mutate(ClientOptions options) override {
    mutations.push_back(options);
    co_return next;
  }
  std::unique_ptr<ClientSubscription> subscribe(ClientOptions options) override {
    subscriptions.push_back(options);
    auto s = std::make_unique<FakeSubscription>();
    opened.push_back(s.get());
    return s;
  }

  Answer next;
  std::vector<ClientOptions> queries;
  std::vector<ClientOptions> mutations;
  std::vector<ClientOptions> subscriptions;
  std::vector<FakeSubscription*> opened;
};

// Runs a task to its end on the Qt loop and passes its exception on.
template <typename T>
T await(QCoro::Task<T> task) {
  return kqtest::awaitTask(std::move(task));
}

inline Answer dataAnswer(const char* json) {
  Answer a;
  a.data = Json::parse(json);
  return a;
}

}  // namespace graphql::testing
