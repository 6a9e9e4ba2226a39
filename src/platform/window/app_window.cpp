/*
 * Chooses a display for the cursor by index, falls back to the primary one, and centres the window
 * in that display's available area.
 */
#include "platform/window/app_window.h"

namespace platform::window {

QPoint AppWindow::centredOn(const QList<QRect>& displays, const QList<QRect>& available, int primary,
                            const QPoint& cursor, const QSize& window) {
  int index = -1;
  for (int i = 0; i < displays.size(); ++i) {
    // The display's visible position with its full size.
    const QRect probe(available.value(i, displays[i]).topLeft(), displays[i].size());
    if (probe.contains(cursor)) {
      index = i;
      break;
    }
  }
  if (index < 0) index = primary;
  if (index < 0 || index >= displays.size()) return {0, 0};
  const QRect vis = available.value(index, displays[index]);
  const QSize area = vis.isEmpty() ? displays[index].size() : vis.size();
  // In a 1920x1040 area at (0, 0), a 400x700 window lands at (760, 170).
  return vis.topLeft() + QPoint((area.width() - window.width()) / 2, (area.height() - window.height()) / 2);
}

}  // namespace platform::window
