#pragma once
// The colleague details screen's state holder: the colleague it shows.

#include <optional>

#include "core/bloc/bloc.h"
#include "entities/teammate.h"

namespace contacts {

struct TeammateDetailLoadedEvent {
  entities::Teammate teammate;
  friend bool operator==(const TeammateDetailLoadedEvent&, const TeammateDetailLoadedEvent&) = default;
};

// TeammateDetailInitial (no colleague) or TeammateDetailLoaded (the colleague). Two
// loaded states are equal when their colleagues are equal field by field.
struct TeammateDetailState {
  std::optional<entities::Teammate> teammate;
  bool isLoaded() const { return teammate.has_value(); }
  friend bool operator==(const TeammateDetailState&, const TeammateDetailState&) = default;
};

class TeammateDetailBloc : public core::bloc::Bloc<TeammateDetailState> {
 public:
  explicit TeammateDetailBloc(QObject* parent = nullptr) : Bloc(TeammateDetailState{}, parent) {
    on<TeammateDetailLoadedEvent>([this](const TeammateDetailLoadedEvent& e) { emit(TeammateDetailState{e.teammate}); });
  }
};

}  // namespace contacts
