#include "components/popup_placement.h"

#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <algorithm>

namespace ui {

namespace {

int fitted(int preferred, int flipped, int extent, int low, int high) {
  if (preferred + extent - 1 <= high && preferred >= low) return preferred;
  if (flipped >= low && flipped + extent - 1 <= high) return flipped;
  // Neither side fits: as far in as the bounds allow, the start edge kept visible.
  return std::max(low, std::min(preferred, high - extent + 1));
}

// Moves its menu back to its place whenever the menu's size changes.
class PopupKeeper : public QObject {
 public:
  PopupKeeper(QMenu* menu, QRect bounds, QRect anchor) : QObject(menu), bounds_(bounds), anchor_(anchor) {
    menu->installEventFilter(this);
  }
  QPoint place(const QSize& size) const { return popupGeometry(bounds_, anchor_, size).topLeft(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
      auto* menu = static_cast<QMenu*>(watched);
      const QPoint at = place(menu->size());
      if (menu->pos() != at) menu->move(at);
    }
    return false;
  }

 private:
  QRect bounds_, anchor_;
};

PopupKeeper* keeperFor(QMenu* menu, const QWidget* context, const QRect& anchor) {
  // The keeper has no meta-object of its own, so findChild would take any child of the
  // menu for it (its first action): it is told apart by its C++ type.
  for (QObject* child : menu->children()) {
    if (dynamic_cast<PopupKeeper*>(child)) {
      delete child;
      break;
    }
  }
  return new PopupKeeper(menu, windowBounds(context), anchor);
}

}  // namespace

QRect popupGeometry(const QRect& bounds, const QRect& anchor, const QSize& size) {
  const int w = size.width(), h = size.height();
  const int x = fitted(anchor.left(), anchor.right() + 1 - w, w, bounds.left(), bounds.right());
  const int y = fitted(anchor.bottom() + 1, anchor.top() - h, h, bounds.top(), bounds.bottom());
  return QRect(x, y, w, h);
}

QRect windowBounds(const QWidget* context) {
  const QWidget* window = context ? context->window() : nullptr;
  if (!window) return QRect(QPoint(-100000, -100000), QSize(200000, 200000));
  return QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
}

QRect globalRect(const QWidget* w) { return w ? QRect(w->mapToGlobal(QPoint(0, 0)), w->size()) : QRect(); }

void popupInsideWindow(QMenu* menu, const QWidget* context, const QRect& anchor) {
  if (!menu) return;
  PopupKeeper* keeper = keeperFor(menu, context, anchor);
  menu->popup(keeper->place(menu->sizeHint()));
}

void popupInsideWindow(QMenu* menu, const QWidget* context, const QPoint& at) {
  popupInsideWindow(menu, context, QRect(at, QSize(0, 0)));
}

QAction* execInsideWindow(QMenu& menu, const QWidget* context, const QRect& anchor) {
  PopupKeeper* keeper = keeperFor(&menu, context, anchor);
  return menu.exec(keeper->place(menu.sizeHint()));
}

QAction* execInsideWindow(QMenu& menu, const QWidget* context, const QPoint& at) {
  return execInsideWindow(menu, context, QRect(at, QSize(0, 0)));
}

}  // namespace ui
