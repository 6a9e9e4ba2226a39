#pragma once
// The main window over a Qt top-level widget.

#include "core/time/clock.h"
#include "platform/window/app_window.h"

#include <QPointer>
#include <QWidget>

namespace platform::window {

// Sets or clears a top-level window's stays-on-top flag. Changing a window flag re-creates
// the native window and hides it; it comes back shown (when it was), at its place and size.
// Its hide and show reach the window's watchers: a ringing call that brings the window
// forward so resumes it (and the KEYPAD tab with the call comes up).
void switchStaysOnTop(QWidget* window, bool on);

class QtAppWindow : public AppWindow {
  Q_OBJECT
 public:
  // Takes a top-level widget (not owned; the widget usually outlives this object).
  explicit QtAppWindow(QWidget* widget, QObject* parent = nullptr);
  ~QtAppWindow() override;

  void initialize(const WindowSettings& settings = {}) override;
  void restoreWindow() override;
  bool isVisible() const override;
  void setPreventClose(bool on) override { preventClose_ = on; }

  QWidget* widget() const { return widget_; }
  // Size back to the start size and centred under the cursor.
  void recentre();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setOnTop(bool on);
  void report(bool resumed);

  QPointer<QWidget> widget_;
  WindowSettings settings_;
  bool preventClose_ = false;
  bool wasMaximized_ = false;
  bool resumedNow_ = false;
  bool switchingFlags_ = false;  // the hide/show of its own on-top pulse is no life-cycle change
  core::time::Timer onTopTimer_;
};

}  // namespace platform::window
