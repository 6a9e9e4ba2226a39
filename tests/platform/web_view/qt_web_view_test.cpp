// The Qt WebEngine web view, headless: every navigation (redirects included) is
// reported, and a blocked address is reported but never reached.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "page_server.h"
#include "platform/web_view/qt_web_view.h"

namespace {

// Turns the event loop in slices of up to 20 ms until the condition holds or the time is up. The
// last check counts a condition met in the final slice.
bool waitFor(const std::function<bool()>& done, int ms = 20000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

TEST(QtWebView, ReportsRedirectsAndBlocksTheChosenAddress) {
  kqtest::PageServer server;
  ASSERT_NE(server.port(), 0);
  web_view::QtWebView view;
  view.setUserAgent(QStringLiteral("Kestrelio"));
  // The block has to be in place before the load, since the redirect to this address follows at
  // once.
  view.blockRequestsTo(server.url(QStringLiteral("/blocked")));
  QList<QUrl> urls;
  QObject::connect(&view, &web_view::WebView::urlChanged, [&](const QUrl& u) { urls << u; });
  ASSERT_TRUE(QCoro::waitFor(view.load(server.url(QStringLiteral("/start")))));
  ASSERT_TRUE(waitFor([&] { return urls.size() >= 2; })) << urls.size();
  EXPECT_EQ(urls[0].path(), QStringLiteral("/start"));
  EXPECT_EQ(urls[1].path(), QStringLiteral("/blocked"));
  EXPECT_EQ(server.agent, QByteArray("Kestrelio"));
  // The condition is never true, so this turns the event loop for the full 500 ms and gives a late
  // request time to show up in blockedHits.
  waitFor([] { return false; }, 500);
  EXPECT_EQ(server.blockedHits, 0);
  QCoro::waitFor(view.clearCookies());
}

}  // namespace
