#pragma once
// Where the floating call card stands inside its area, and how it got there: a
// drag moves it up and down between a top and a bottom bound, a release snaps it to
// the nearer end (to the top after an upward movement), and the handle jumps it to
// the other end. Only the vertical position counts; x is always 0.

#include "core/bloc/bloc.h"

#include <QPointF>

namespace dial {

struct DraggableButtonState {
  QPointF position{0, 0};
  bool dragging = false;
  bool snapping = false;
  double lastDelta = 0;
  double minY = 0;
  double maxY = 0;

  DraggableButtonState copyWith(QPointF position, bool dragging, bool snapping,
                                std::optional<double> lastDelta = std::nullopt, std::optional<double> minY = std::nullopt,
                                std::optional<double> maxY = std::nullopt) const;
  bool operator==(const DraggableButtonState&) const = default;
};

// Snap to an edge; the offset carried does not enter the result.
struct SetInitialPositionEvent {
  QPointF offset;
  bool operator==(const SetInitialPositionEvent&) const = default;
};

// Move by delta.dy within [minY, maxY].
struct UpdateButtonPositionEvent {
  QPointF delta;
  double minY = 0;
  double maxY = 0;
  bool operator==(const UpdateButtonPositionEvent&) const = default;
};

class DraggableButtonBloc : public core::bloc::Bloc<DraggableButtonState> {
 public:
  // The card's top bound in its area; the bottom one is the area's height less kBottomReserve.
  static constexpr double kMinY = 50;
  static constexpr double kBottomReserve = 180;

  DraggableButtonBloc();

  // The lower bound for an area of the given height; never above the top bound, so
  // a short area cannot invert the range.
  static double maxYFor(double areaHeight);
};

}  // namespace dial
