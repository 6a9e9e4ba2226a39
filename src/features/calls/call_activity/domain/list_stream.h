#pragma once
// A broadcast stream of lists for the call history's data layer: one producer run,
// started on the event loop's next turn after the first listener subscribed, whose
// lists reach every listener subscribed at that moment. Listeners that subscribe in
// the same turn (the repository's saver first, then the caller) all see every list.

#include "core/coro/lifetime.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <functional>
#include <memory>
#include <vector>

namespace call_activity {

// A listener's handle: cancel() stops its deliveries; copies share the one flag.
class StreamSubscription {
 public:
  StreamSubscription() = default;
  explicit StreamSubscription(std::shared_ptr<bool> active) : active_(std::move(active)) {}
  void cancel() {
    if (active_) *active_ = false;
  }
  bool isActive() const { return active_ && *active_; }
  explicit operator bool() const { return static_cast<bool>(active_); }

 private:
  std::shared_ptr<bool> active_;
};

template <class T>
class ListStream {
 public:
  using List = std::vector<T>;
  using Listener = std::function<void(const List&)>;

 private:
  struct Entry {
    std::shared_ptr<bool> active;
    Listener onData;
    std::function<void()> onDone;
  };
  struct Core {
    std::vector<Entry> entries;
    bool started = false;
    bool finished = false;
  };

 public:
  // The producer's side: add() hands a list to every listener at once.
  class Sink {
   public:
    explicit Sink(std::shared_ptr<Core> core) : core_(std::move(core)) {}
    void add(const List& list) const {
      const std::vector<Entry> now = core_->entries;  // a listener may subscribe meanwhile
      for (const Entry& e : now)
        if (*e.active && e.onData) e.onData(list);
    }

   private:
    std::shared_ptr<Core> core_;
  };
  using Producer = std::function<QCoro::Task<>(Sink)>;

  ListStream() = default;
  explicit ListStream(Producer producer) : core_(std::make_shared<Core>()), producer_(std::move(producer)) {}

  StreamSubscription listen(Listener onData, std::function<void()> onDone = {}) {
    auto active = std::make_shared<bool>(true);
    if (!core_) return StreamSubscription(active);
    core_->entries.push_back({active, std::move(onData), std::move(onDone)});
    if (!core_->started) {
      core_->started = true;
      auto core = core_;
      auto producer = producer_;
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [core, producer] { core::spawn(run(core, producer), "history list stream"); },
          Qt::QueuedConnection);
    }
    return StreamSubscription(active);
  }

 private:
  static QCoro::Task<> run(std::shared_ptr<Core> core, Producer producer) {
    try {
      co_await producer(Sink(core));
    } catch (...) {
      // The producers report their own failures; a stray one only ends the stream.
    }
    core->finished = true;
    const std::vector<Entry> now = core->entries;
    for (const Entry& e : now)
      if (*e.active && e.onDone) e.onDone();
  }

  std::shared_ptr<Core> core_;
  Producer producer_;
};

}  // namespace call_activity
