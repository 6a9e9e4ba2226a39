/*
 * Keeps the card's vertical position and bounds. Each drag update stores the bounds and the last
 * movement, and the release event, which carries neither, decides from those stored values.
 */
#include "features/dial/presentation/blocs/draggable_button/draggable_button_bloc.h"

#include <algorithm>

namespace dial {

DraggableButtonState DraggableButtonState::copyWith(QPointF position, bool dragging, bool snapping,
                                                    std::optional<double> lastDelta, std::optional<double> minY,
                                                    std::optional<double> maxY) const {
  DraggableButtonState s;
  s.position = position;
  s.dragging = dragging;
  s.snapping = snapping;
  // Values left out carry over from the current state.
  s.lastDelta = lastDelta.value_or(this->lastDelta);
  s.minY = minY.value_or(this->minY);
  s.maxY = maxY.value_or(this->maxY);
  return s;
}

// A height of 600 gives 420; 200 would give 20 and is raised to 50.
double DraggableButtonBloc::maxYFor(double areaHeight) { return std::max(kMinY, areaHeight - kBottomReserve); }

DraggableButtonBloc::DraggableButtonBloc() : Bloc(DraggableButtonState{}) {
  on<SetInitialPositionEvent>([this](const SetInitialPositionEvent&) {
    const DraggableButtonState& s = state();
    const double mid = (s.minY + s.maxY) / 2;
    // With bounds 50 and 420 the middle is 235: a release at 300 goes to 420, or to 50 if the last
    // movement was upward.
    const double target = s.lastDelta < 0 || s.position.y() < mid ? s.minY : s.maxY;
    emit(s.copyWith(QPointF(0, target), false, true));
  });
  on<UpdateButtonPositionEvent>([this](const UpdateButtonPositionEvent& e) {
    const DraggableButtonState& s = state();
    // A range the caller inverted (an area too short) keeps the top bound.
    const double maxY = std::max(e.minY, e.maxY);
    // std::clamp needs its low bound not above its high one.
    const double y = std::clamp(s.position.y() + e.delta.y(), e.minY, maxY);
    emit(s.copyWith(QPointF(0, y), true, false, e.delta.y(), e.minY, maxY));
  });
}

}  // namespace dial
