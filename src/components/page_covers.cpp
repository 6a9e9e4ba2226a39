/*
 * Marks widgets as covers through dynamic properties and answers whether a window shows one. The
 * shared instance filters each cover's events and emits changed(), upon which listeners can ask
 * covered() or coveredInPages() again.
 */
#include "components/page_covers.h"

#include <QEvent>
#include <QVariant>
#include <QWidget>

namespace ui {

namespace {
constexpr const char* kCoverProperty = "kqCoversPage";
constexpr const char* kReachProperty = "kqCoverReach";
}

PageCovers& PageCovers::instance() {
  static PageCovers covers;
  return covers;
}

void PageCovers::mark(QWidget* cover, Reach reach) {
  // A second mark is ignored: the first reach stands and destroyed is not connected twice.
  if (!cover || cover->property(kCoverProperty).toBool()) return;
  cover->setProperty(kCoverProperty, true);
  cover->setProperty(kReachProperty, int(reach));
  cover->installEventFilter(&instance());
  QObject::connect(cover, &QObject::destroyed, &instance(), &PageCovers::changed);
  if (cover->isVisible()) Q_EMIT instance().changed();
}

bool PageCovers::covered(const QWidget* w) {
  const QWidget* window = w ? w->window() : nullptr;
  if (!window) return false;
  // The search finds descendants only, so a marked window does not cover itself.
  for (const QWidget* child : window->findChildren<QWidget*>())
    if (child->property(kCoverProperty).toBool() && child->isVisible()) return true;
  return false;
}

bool PageCovers::coveredInPages(const QWidget* w) {
  const QWidget* window = w ? w->window() : nullptr;
  if (!window) return false;
  for (const QWidget* child : window->findChildren<QWidget*>())
    if (child->property(kCoverProperty).toBool() && child->isVisible() &&
        child->property(kReachProperty).toInt() == int(Reach::pages))
      return true;
  return false;
}

bool PageCovers::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type t = event->type();
  // A new parent can move the cover to another window, so it counts as a change too.
  if (t == QEvent::Show || t == QEvent::Hide || t == QEvent::ParentChange) Q_EMIT changed();
  (void)watched;
  return false;
}

}  // namespace ui
