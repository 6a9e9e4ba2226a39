#pragma once
// What the end-to-end tests on the local stack share: the demo account the stack
// seeds, screenshots taken from the X server, and scripts run in the sign-in page.

#include "platform/web_view/web_view.h"

#include "../../sip/event_wait.h"

#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

namespace kqtest {

inline const QString kDemoLogin = QStringLiteral("demo");
inline const QString kDemoPassword = QStringLiteral("kestrelio-demo");

inline void screenshot(QWidget* window, const QString& name) {
  const QString dir = qEnvironmentVariable("KQ_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  // From the X server: what is on screen, the web view's own surface included.
  const QPixmap shot = window->screen()->grabWindow(window->winId());
  EXPECT_TRUE(shot.save(dir + u'/' + name + QStringLiteral(".png")));
}

inline QString runScript(web_view::WebView* view, const QString& script) {
  QString out;
  bool done = false;
  view->runJavaScript(script, [&](const QString& r) {
    out = r;
    done = true;
  });
  waitUntil([&] { return done; }, 10000);
  return out;
}

}  // namespace kqtest
