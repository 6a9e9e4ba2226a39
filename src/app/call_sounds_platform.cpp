/*
 * Feeds the call sounds with Qt's application state and moves the main window on request.
 * QtAppLifecycle keeps the last state and signals only real changes; WidgetWindowControl's show,
 * focus and restore do nothing once the window is gone.
 */
#include "app/call_sounds_platform.h"

#include "platform/window/qt_app_window.h"

#include <QGuiApplication>

namespace app {

QtAppLifecycle::QtAppLifecycle(QObject* parent) : sip::AppLifecycleSource(parent) {
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    // Read at once, because the signal reports only later changes.
    state_ = fromQt(gui->applicationState());
    connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) { set(fromQt(s)); });
  }
  if (auto* core = QCoreApplication::instance())
    connect(core, &QCoreApplication::aboutToQuit, this, [this] { set(sip::AppLifecycleState::detached); });
}

sip::AppLifecycleState QtAppLifecycle::fromQt(Qt::ApplicationState state) {
  switch (state) {
    case Qt::ApplicationActive: return sip::AppLifecycleState::resumed;
    case Qt::ApplicationInactive: return sip::AppLifecycleState::inactive;
    case Qt::ApplicationHidden: return sip::AppLifecycleState::hidden;
    case Qt::ApplicationSuspended: return sip::AppLifecycleState::paused;
  }
  // Reached only by a value outside the four named states.
  return sip::AppLifecycleState::resumed;
}

void QtAppLifecycle::set(sip::AppLifecycleState state) {
  // A repeated state is dropped, so listeners are not called twice for it.
  if (state == state_) return;
  state_ = state;
  Q_EMIT stateChanged(state);
}

void WidgetWindowControl::setAlwaysOnTop(bool on) { platform::window::switchStaysOnTop(window_, on); }

void WidgetWindowControl::show() {
  if (window_) window_->show();
}

void WidgetWindowControl::focus() {
  if (!window_) return;
  window_->raise();
  window_->activateWindow();
}

void WidgetWindowControl::restore() {
  // A window that is not minimized is left alone, so a maximized one keeps its size.
  if (window_ && window_->isMinimized()) window_->showNormal();
}

}  // namespace app
