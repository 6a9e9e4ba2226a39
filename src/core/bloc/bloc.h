#pragma once
// A state holder driven by events. Each event type has one handler, registered with
// on<E>(...) in the constructor; add(event) runs it at once. A handler is either a
// plain function or a coroutine (QCoro::Task<>) taking the event by value; coroutine
// handlers of one Bloc interleave at their awaits, all on the one thread.
//
//     struct Increment { int by; bool operator==(const Increment&) const = default; };
//     class Counter : public core::bloc::Bloc<int> {
//      public:
//       Counter() : Bloc(0) {
//         on<Increment>([this](const Increment& e) { emit(state() + e.by); });
//         on<Reload>([this](Reload e) -> QCoro::Task<> {
//           auto alive = guard();
//           int v = co_await alive(service.load());   // ends here if closed meanwhile
//           emit(v);
//         });
//       }
//     };

#include "core/bloc/state_holder.h"
#include "core/log/error_log.h"

#include <QCoro/QCoroTask>

#include <type_traits>
#include <typeindex>
#include <unordered_map>

namespace core::bloc {

template <typename S>
class Bloc : public StateHolder<S> {
 public:
  using StateHolder<S>::StateHolder;

  // Hands an event to its handler. Ignored after close and for unregistered types.
  template <typename E>
  void add(E event) {
    if (this->isClosed()) return;
    auto it = handlers_.find(std::type_index(typeid(E)));
    if (it == handlers_.end()) {
      onUnhandled(typeid(E).name());
      return;
    }
    it->second(&event);
  }

 protected:
  template <typename E, typename H>
  void on(H handler) {
    handlers_[std::type_index(typeid(E))] = [this, h = std::move(handler)](const void* p) mutable {
      const E& e = *static_cast<const E*>(p);
      if constexpr (std::is_same_v<std::invoke_result_t<H&, const E&>, QCoro::Task<>>) {
        runTask(h(e));
      } else {
        try {
          h(e);
        } catch (const OwnerGone&) {
        } catch (const std::exception& ex) {
          onError(ex.what());
        } catch (...) {
          onError("unknown error");
        }
      }
    };
  }

  // Reports a handler's uncaught error; no exception leaves a handler.
  virtual void onError(const char* what) { core::logError(QStringLiteral("Bloc: error ") + QString::fromUtf8(what)); }
  virtual void onUnhandled(const char* eventType) {
    core::logError(QStringLiteral("Bloc: no handler for ") + QString::fromUtf8(eventType));
  }

 private:
  void runTask(QCoro::Task<> task) { (void)guardTask(std::move(task)); }

  QCoro::Task<> guardTask(QCoro::Task<> task) {
    auto alive = this->guard();
    try {
      co_await std::move(task);
    } catch (const OwnerGone&) {
    } catch (const std::exception& ex) {
      if (alive) onError(ex.what());
    } catch (...) {
      if (alive) onError("unknown error");
    }
  }

  std::unordered_map<std::type_index, std::function<void(const void*)>> handlers_;
};

}  // namespace core::bloc
