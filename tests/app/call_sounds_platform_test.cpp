// The desktop's lifecycle states as the ringing reads them, and a hidden or
// minimised main window brought in front for an incoming call.

#include "app/call_sounds_platform.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(CallSoundsPlatform, QtStatesMapToLifecycleStates) {
  EXPECT_EQ(app::QtAppLifecycle::fromQt(Qt::ApplicationActive), sip::AppLifecycleState::resumed);
  EXPECT_EQ(app::QtAppLifecycle::fromQt(Qt::ApplicationInactive), sip::AppLifecycleState::inactive);
  EXPECT_EQ(app::QtAppLifecycle::fromQt(Qt::ApplicationHidden), sip::AppLifecycleState::hidden);
  EXPECT_EQ(app::QtAppLifecycle::fromQt(Qt::ApplicationSuspended), sip::AppLifecycleState::paused);
}

TEST(CallSoundsPlatform, HiddenOrMinimisedWindowComesForwardAndDoesNotStayOnTop) {
  for (const bool minimise : {false, true}) {
    SCOPED_TRACE(minimise ? "minimised" : "hidden");
    QWidget window;
    window.resize(400, 700);
    if (minimise) {
      // In the hidden pass the window has never been shown. In the minimised pass the events are
      // run first, so the control reads the state after the change has been delivered.
      window.showMinimized();
      QApplication::processEvents();
    }
    app::WidgetWindowControl control(&window);
    EXPECT_EQ(control.isMinimized(), minimise);
    // Only the hidden pass raises the on-top flag, so clearing it below has to work both when it
    // was set and when it never was.
    if (!control.isMinimized()) control.setAlwaysOnTop(true);
    control.show();
    control.focus();
    control.restore();
    control.setAlwaysOnTop(false);
    // Pending window events are delivered before the checks, which expect the same end state from
    // both passes.
    QApplication::processEvents();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  }
}

}  // namespace
