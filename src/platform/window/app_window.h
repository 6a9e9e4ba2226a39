#pragma once
// The main window as the program sees it. "Resumed" means the window was shown or
// restored; "paused" means it was hidden or minimised.

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace platform::window {

struct WindowSettings {
  QSize size{400, 700};
  QSize minimumSize{400, 700};
  QString title = QStringLiteral("Kestrelio");
};

class AppWindow : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~AppWindow() override = default;

  // Readies and shows the window: settings in their order, then resizable, shown and focused.
  virtual void initialize(const WindowSettings& settings = {}) = 0;
  // Shows it, restores it when minimised, pulses always-on-top for 100 ms and focuses it.
  virtual void restoreWindow() = 0;
  virtual bool isVisible() const = 0;
  // Close prevention: a close request hides the window instead.
  virtual void setPreventClose(bool on) = 0;

  // The top-left corner that centres a window of this size on the display whose
  // rectangle holds the cursor (else the primary one).
  static QPoint centredOn(const QList<QRect>& displays, const QList<QRect>& available, int primary,
                          const QPoint& cursor, const QSize& window);

  // An empty hook the call state machine calls when a call event arrives.
  void notifyIncomingCall() {}

 Q_SIGNALS:
  void resumed();
  void paused();
  void closeRequested();
};

}  // namespace platform::window
