#pragma once
// Base of every Bloc and Cubit: holds the current state, emits each new state once
// (a state equal to the current one emits nothing), and stops emitting after close.

#include "core/coro/lifetime.h"

#include <QObject>
#include <functional>

namespace core::bloc {

class StateHolderBase : public QObject {
  Q_OBJECT
 public:
  explicit StateHolderBase(QObject* parent = nullptr) : QObject(parent) {}
  ~StateHolderBase() override = default;

  bool isClosed() const { return lifetime_.ended(); }
  // Ends the holder: no state is emitted afterwards, events are ignored, and a
  // handler suspended at an await ends when it resumes (see core::Lifetime).
  void close();

 Q_SIGNALS:
  // The state changed; read it with state(). Delivered synchronously, once per change.
  void stateChanged();
  void closed();

 protected:
  virtual void onClose() {}
  LifetimeGuard guard() const { return lifetime_.guard(); }
  Lifetime lifetime_;
};

template <typename S>
class StateHolder : public StateHolderBase {
 public:
  using State = S;
  explicit StateHolder(S initial, QObject* parent = nullptr) : StateHolderBase(parent), state_(std::move(initial)) {}

  const S& state() const { return state_; }

  // Calls fn with every new state for as long as context lives.
  QMetaObject::Connection listen(const QObject* context, std::function<void(const S&)> fn) const {
    return QObject::connect(this, &StateHolderBase::stateChanged, context, [this, fn = std::move(fn)] { fn(state_); });
  }

 protected:
  void emit(S next) {
    if (isClosed()) return;
    if (next == state_) return;
    state_ = std::move(next);
    Q_EMIT stateChanged();
  }

 private:
  S state_;
};

}  // namespace core::bloc
