/*
 * Lets a coroutine wait until a widget has been painted or a time limit has passed.
 * untilFirstFrame shares one FrameWait between an event filter on the widget and a timer;
 * whichever fires first calls finish, which queues the resumption of the coroutine held in it.
 */
#include "app/first_frame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include "components/style.h"
#include "resources/app_style.h"

#include <coroutine>
#include <memory>

namespace app {

namespace {

struct FrameWait {
  std::coroutine_handle<> waiter;
  bool done = false;
  core::time::Timer limit;
  QPointer<QObject> watcher;
};

// Resumes the waiter from the event loop: the backing store is flushed after the paint
// event that ended the wait, and a queued resumption runs after that flush.
void finish(const std::shared_ptr<FrameWait>& w) {
  // The paint and the limit can both arrive, and a widget can be painted repeatedly; only the
  // first counts.
  if (w->done) return;
  w->done = true;
  w->limit.cancel();
  // deleteLater, since this may be running inside the watcher's own eventFilter.
  if (w->watcher) w->watcher->deleteLater();
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [w] {
        if (auto h = std::exchange(w->waiter, {})) h.resume();
      },
      Qt::QueuedConnection);
}

class PaintWatcher final : public QObject {
 public:
  PaintWatcher(QWidget* widget, std::shared_ptr<FrameWait> wait) : QObject(widget), wait_(std::move(wait)) {
    widget->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) finish(wait_);
    // The event is only observed; true would keep the widget from painting.
    return false;
  }

 private:
  std::shared_ptr<FrameWait> wait_;
};

struct FrameAwaiter {
  std::shared_ptr<FrameWait> wait;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) { wait->waiter = h; }
  void await_resume() const noexcept {}
};

}  // namespace

QWidget* makeFirstFramePage(QWidget* parent) {
  auto* page = new QWidget(parent);
  page->setObjectName(QStringLiteral("first_frame"));
  page->setAutoFillBackground(true);
  QPalette pal = page->palette();
  pal.setColor(QPalette::Window, ui::color(AuthPageStyle::splashFill));
  page->setPalette(pal);
  return page;
}

QCoro::Task<> untilFirstFrame(QWidget* widget, core::time::Millis limit) {
  auto wait = std::make_shared<FrameWait>();
  // A null widget gets no watcher, so only the limit ends the wait.
  if (widget) wait->watcher = new PaintWatcher(widget, wait);
  wait->limit = core::time::clock().schedule(limit, false, QCoreApplication::instance(), [wait] { finish(wait); });
  FrameAwaiter awaiter{wait};
  co_await awaiter;
}

}  // namespace app
