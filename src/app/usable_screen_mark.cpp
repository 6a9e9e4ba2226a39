#include "app/usable_screen_mark.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include "loggers/app_logger.h"

namespace app {

namespace {

// The keypad's last key is painted in the same frame as the rest of the tab's keys.
bool isKeypadsLastKey(const QObject* o) {
  if (o->objectName() != QStringLiteral("key_#")) return false;
  for (const QObject* p = o->parent(); p; p = p->parent())
    if (p->objectName() == QStringLiteral("DialPadWidget")) return true;
  return false;
}

class UsableScreenWatch final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::Paint || done_ || !isKeypadsLastKey(o)) return false;
    done_ = true;
    // The backing store is flushed after the paint events of this frame; a queued call
    // runs after that flush.
    QMetaObject::invokeMethod(
        this,
        [this] {
          app_logger::Log::d(QStringLiteral("Main: KEYPAD painted"));
          deleteLater();
        },
        Qt::QueuedConnection);
    return false;
  }

 private:
  bool done_ = false;
};

}  // namespace

void markUsableScreen() {
  auto* app = QCoreApplication::instance();
  if (!app) return;
  app->installEventFilter(new UsableScreenWatch(app));
}

}  // namespace app
