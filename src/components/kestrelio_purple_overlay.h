#pragma once
// The page-filling purple cover of the start, sign-in and sign-out pages: at once or
// sliding in from the right, with the logo and a spinner or plain.

#include <QWidget>

#include "core/time/clock.h"

namespace app {

// The purple cover with logo and spinner, laid over web views.
class KestrelioPurpleOverlay : public QWidget {
  Q_OBJECT
 public:
  KestrelioPurpleOverlay(bool showContent, bool slideIn, QWidget* parent = nullptr);
  bool contentShown() const { return contentShown_; }
  // 1 = one full width to the right of its place, 0 = in place.
  double slideOffset() const { return slide_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool showContent_;
  bool contentShown_ = false;
  double slide_ = 0;  // 1 = one width to the right, 0 = in place
  core::time::Timer tick_;
  core::time::Timer contentTimer_;
  qint64 slideStart_ = 0;
};
KestrelioPurpleOverlay* kestrelioPurpleOverlay(bool showContent, bool slideIn, QWidget* parent = nullptr);

}  // namespace app
