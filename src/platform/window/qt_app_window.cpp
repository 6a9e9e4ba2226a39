/*
 * Drives one top-level widget and turns its Qt events into the resumed, paused and closeRequested
 * signals. An event filter sees close, show, hide and state changes before the widget does, and
 * report() passes on changes of state but not repeats. restoreWindow() pulses the stays-on-top
 * flag through switchFlag(), with switchingFlags_ muting the hide and show that this causes. The
 * widget is not owned, so methods check the QPointer, which turns null once the widget is
 * destroyed.
 */
#include "platform/window/qt_app_window.h"

#include "loggers/app_logger.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <cstdio>

namespace platform::window {

// The widget is used at once, without a null check, so it must exist here.
QtAppWindow::QtAppWindow(QWidget* widget, QObject* parent) : AppWindow(parent), widget_(widget) {
  widget_->installEventFilter(this);
}

QtAppWindow::~QtAppWindow() {
  if (widget_) widget_->removeEventFilter(this);
}

bool QtAppWindow::isVisible() const { return widget_ && widget_->isVisible(); }

void QtAppWindow::recentre() {
  if (!widget_) return;
  // Both lists are filled in one loop and share the screen index, which centredOn() relies on.
  QList<QRect> displays;
  QList<QRect> available;
  int primary = 0;
  const auto screens = QGuiApplication::screens();
  for (int i = 0; i < screens.size(); ++i) {
    displays << screens[i]->geometry();
    available << screens[i]->availableGeometry();
    if (screens[i] == QGuiApplication::primaryScreen()) primary = i;
  }
  widget_->resize(settings_.size);
  widget_->move(centredOn(displays, available, primary, QCursor::pos(), settings_.size));
}

void QtAppWindow::initialize(const WindowSettings& settings) {
  if (!widget_) return;
  settings_ = settings;
  // Close prevention is on before the window first shows, so an early close request hides it.
  setPreventClose(true);
  Qt::WindowStates st = widget_->windowState();
  st &= ~(Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized);
  widget_->setWindowState(st);
  recentre();
  widget_->setMinimumSize(settings_.minimumSize);
  widget_->setWindowFlag(Qt::WindowStaysOnTopHint, false);
  QPalette pal = widget_->palette();
  pal.setColor(QPalette::Window, QColor(255, 255, 255, 255));
  widget_->setPalette(pal);
  widget_->setAutoFillBackground(true);
  widget_->setWindowTitle(settings_.title);
  widget_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);  // resizable
  widget_->show();
  widget_->raise();
  widget_->activateWindow();
  widget_->setFocus();
}

namespace {
void switchFlag(QWidget* window, bool on, Qt::WindowStates state) {
  // Geometry and visibility are read first, because changing the flag hides the window and may
  // lose its place.
  const QRect geometry = window->geometry();
  const bool visible = window->isVisible();
  window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
  window->setWindowState(state);
  window->setGeometry(geometry);
  if (visible) window->show();
}
}  // namespace

void switchStaysOnTop(QWidget* window, bool on) {
  // Leaves early when the flag already has the wanted value, which spares the window a needless
  // hide and show.
  if (!window || window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on) return;
  switchFlag(window, on, window->windowState());
}

void QtAppWindow::setOnTop(bool on) {
  if (!widget_) return;
  // Only a restore pulses the flag, so the window comes back un-minimised; its own pulse
  // is no pause and resume of the window.
  switchingFlags_ = true;
  switchFlag(widget_, on, widget_->windowState() & ~Qt::WindowMinimized);
  switchingFlags_ = false;
}

void QtAppWindow::report(bool resumed) {
  if (switchingFlags_ || resumed == resumedNow_) return;
  resumedNow_ = resumed;
  if (resumed) Q_EMIT this->resumed();
  else Q_EMIT paused();
}

void QtAppWindow::restoreWindow() {
  try {
    if (!widget_) return;
    widget_->show();
    const Qt::WindowStates restored = (widget_->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive;
    setOnTop(true);
    // Re-creating the native window for the flag can bring back the minimised state.
    widget_->setWindowState(restored);
    widget_->show();
    // The pulse ends 100 ms later; the widget may be gone by then, so it is checked again.
    onTopTimer_ = core::time::singleShot(core::time::Millis(100), this, [this] {
      setOnTop(false);
      if (widget_) {
        widget_->raise();
        widget_->activateWindow();
      }
    });
    widget_->raise();
    widget_->activateWindow();
  } catch (const std::exception& e) {
    std::fprintf(stdout, "WindowManagerHelper: Error restoring window: %s\n", e.what());
  }
}

bool QtAppWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched != widget_) return false;
  switch (event->type()) {
    case QEvent::Close:
      if (preventClose_) {
        try {
          event->ignore();
          // hide() sends the Hide event through this same filter at once, so paused comes before
          // closeRequested if the window counted as resumed.
          widget_->hide();
          Q_EMIT closeRequested();
        } catch (const std::exception& e) {
          app_logger::Log::d(QStringLiteral("Main: Error: ") + QString::fromUtf8(e.what()));
        }
        // Returning true ends the event here, so the widget's own close handling does not run.
        return true;
      }
      return false;
    case QEvent::WindowStateChange: {
      const bool maximized = widget_->isMaximized();
      // Going from maximised to normal resets size and place; minimising does not.
      if (wasMaximized_ && !maximized && !widget_->isMinimized()) recentre();
      wasMaximized_ = maximized;
      // A state change on a hidden window must not count as a resume, hence the visibility test.
      report(!widget_->isMinimized() && widget_->isVisible());
      return false;
    }
    case QEvent::Show: report(!widget_->isMinimized()); return false;
    case QEvent::Hide: report(false); return false;
    default: return false;
  }
}

}  // namespace platform::window
