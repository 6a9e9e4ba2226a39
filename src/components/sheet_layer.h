#pragma once
// The layer options of a modal bottom sheet: across the window, over the sheet
// barrier, sliding up from the bottom edge, at most maxHeight tall.

#include "components/dialog_layer.h"

inline DialogLayer::Options sheetLayerOptions(int maxHeight) {
  DialogLayer::Options o;
  o.kind = QStringLiteral("sheet");
  o.placement = DialogLayer::Placement::Bottom;
  o.barrier = AppColors::barrier;
  o.maxHeight = maxHeight;
  o.sideMargin = 0;
  o.slideMs = AppTimes::sheetSlide;
  return o;
}
