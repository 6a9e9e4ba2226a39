/*
 * Tracks the lit queue pill as a single kind, from which both selected flags are worked out, so
 * they cannot both be true. The state starts as initial, and a pill's event moves it to all or
 * abandon.
 */
#pragma once
// The selected queue-call filter pill (All, Abandoned).

#include "core/bloc/bloc.h"

namespace call_activity {

struct QueueCallFilterState {
  enum class Kind { initial, all, abandon };
  Kind kind = Kind::initial;
  // The initial kind counts as All, so that pill is lit before the first tap. A first tap on All
  // still changes the state, from initial to all, although this flag stays true.
  bool isAllSelected() const { return kind != Kind::abandon; }
  bool isAbandonedSelected() const { return kind == Kind::abandon; }
  friend bool operator==(const QueueCallFilterState&, const QueueCallFilterState&) = default;
};

struct QueueCallFilterEvent {
  friend bool operator==(const QueueCallFilterEvent&, const QueueCallFilterEvent&) = default;
};
struct OnAllQueueCallFilterEvent {
  friend bool operator==(const OnAllQueueCallFilterEvent&, const OnAllQueueCallFilterEvent&) = default;
};
struct OnAbandonQueueCallFilterEvent {
  friend bool operator==(const OnAbandonQueueCallFilterEvent&, const OnAbandonQueueCallFilterEvent&) = default;
};

class QueueCallFilterBloc : public core::bloc::Bloc<QueueCallFilterState> {
 public:
  QueueCallFilterBloc() : Bloc(QueueCallFilterState{}) {
    on<QueueCallFilterEvent>([](const QueueCallFilterEvent&) {});
    on<OnAllQueueCallFilterEvent>([this](const OnAllQueueCallFilterEvent&) { emit({QueueCallFilterState::Kind::all}); });
    on<OnAbandonQueueCallFilterEvent>(
        [this](const OnAbandonQueueCallFilterEvent&) { emit({QueueCallFilterState::Kind::abandon}); });
  }
};

}  // namespace call_activity
