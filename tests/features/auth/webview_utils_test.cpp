// Cookie clearing never stops a page: a failure is printed to the console and swallowed.
#include <gtest/gtest.h>

#include "fake_web_view.h"
#include "features/auth/webview_utils/webview_utils.h"
#include "loggers/log_output.h"

using auth::WebviewUtils;

// Runs the clearing three times to its end: with a working view, a failing one and none. The same
// sink collects all console lines, so each comparison with a list of one also shows that nothing
// else was printed.
TEST(WebviewUtils, ClearsCookiesAndPrintsAFailureInsteadOfPassingItOn) {
  QStringList console;
  loggers::ScopedConsoleSink sink([&](const QString& l) { console << l; });
  authtest::FakeWebView view;
  QCoro::waitFor(WebviewUtils::clearWebViewCookies(&view));
  EXPECT_EQ(view.cookieClears, 1);
  EXPECT_TRUE(console.isEmpty());

  view.failCookies = true;
  EXPECT_NO_THROW(QCoro::waitFor(WebviewUtils::clearWebViewCookies(&view)));
  EXPECT_EQ(console, QStringList{QStringLiteral("⚠️ Cookie clear failed: the cookie store is gone")});

  // Empties the list so that the first failure's line cannot count towards the comparison below. A
  // null view takes the same way out as a failed clearing, with its own text.
  console.clear();
  EXPECT_NO_THROW(QCoro::waitFor(WebviewUtils::clearWebViewCookies(nullptr)));
  EXPECT_EQ(console, QStringList{QStringLiteral("⚠️ Cookie clear failed: no web view")});
}
