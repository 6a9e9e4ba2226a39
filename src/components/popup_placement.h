#pragma once
// Popup menus stay inside the program's window: a menu opened near the window's edge
// opens on the side that fits instead of past the edge.

#include <QPoint>
#include <QRect>
#include <QSize>

class QAction;
class QMenu;
class QWidget;

namespace ui {

// Where a popup of `size` stands beside `anchor` (all in one coordinate system) inside
// `bounds`: below the anchor from its left edge; ending at the anchor's right edge when
// it would pass the right edge; above the anchor when it would pass the bottom; pushed
// inside where neither side fits. A point anchor is an empty rectangle at that point.
QRect popupGeometry(const QRect& bounds, const QRect& anchor, const QSize& size);

// The window of `context` in global coordinates.
QRect windowBounds(const QWidget* context);

// Opens `menu` beside `anchor` (global coordinates) inside the window of `context`, and
// keeps it there when its entries change its size while it is open.
void popupInsideWindow(QMenu* menu, const QWidget* context, const QRect& anchor);
void popupInsideWindow(QMenu* menu, const QWidget* context, const QPoint& at);
// The same, waiting for the choice.
QAction* execInsideWindow(QMenu& menu, const QWidget* context, const QRect& anchor);
QAction* execInsideWindow(QMenu& menu, const QWidget* context, const QPoint& at);

// A widget's rectangle in global coordinates, the usual anchor of its menu.
QRect globalRect(const QWidget* w);

}  // namespace ui
