#pragma once
// The desktop side of the ringing of calls: the application's lifecycle state
// from Qt, and the main window brought in front through its widget.

#include "sip/call_sound_environment.h"

#include <QPointer>
#include <QWidget>

namespace app {

// Active → resumed, inactive → inactive, hidden → hidden, suspended → paused; the
// application going away → detached.
class QtAppLifecycle final : public sip::AppLifecycleSource {
  Q_OBJECT
 public:
  explicit QtAppLifecycle(QObject* parent = nullptr);
  sip::AppLifecycleState state() const override { return state_; }
  static sip::AppLifecycleState fromQt(Qt::ApplicationState state);

 private:
  void set(sip::AppLifecycleState state);
  sip::AppLifecycleState state_ = sip::AppLifecycleState::resumed;
};

class WidgetWindowControl final : public sip::MainWindowControl {
 public:
  explicit WidgetWindowControl(QWidget* window) : window_(window) {}
  bool isMinimized() const override { return window_ && window_->isMinimized(); }
  void setAlwaysOnTop(bool on) override;
  void show() override;
  void focus() override;
  void restore() override;

 private:
  QPointer<QWidget> window_;
};

}  // namespace app
