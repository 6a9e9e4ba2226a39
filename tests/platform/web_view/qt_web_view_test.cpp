// The Qt WebEngine web view, headless: every navigation (redirects included) is
// reported, and a blocked address is reported but never reached.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHttpServer>
#include <QHttpServerResponse>

#include "platform/web_view/qt_web_view.h"

namespace {

bool waitFor(const std::function<bool()>& done, int ms = 20000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

TEST(QtWebView, ReportsRedirectsAndBlocksTheChosenAddress) {
  QHttpServer server;
  int blockedHits = 0;
  QByteArray agent;
  server.route(QStringLiteral("/start"), [&](const QHttpServerRequest& r) {
    agent = r.value("user-agent");
    QHttpServerResponse resp(QHttpServerResponder::StatusCode::Found);
    resp.setHeader("Location", "/blocked?code=abc");
    return resp;
  });
  server.route(QStringLiteral("/blocked"), [&] {
    ++blockedHits;
    return QStringLiteral("reached");
  });
  const quint16 port = server.listen(QHostAddress::LocalHost);
  ASSERT_NE(port, 0);
  web_view::QtWebView view;
  view.setUserAgent(QStringLiteral("Kestrelio"));
  view.blockRequestsTo(QUrl(QStringLiteral("http://127.0.0.1:%1/blocked").arg(port)));
  QList<QUrl> urls;
  QObject::connect(&view, &web_view::WebView::urlChanged, [&](const QUrl& u) { urls << u; });
  ASSERT_TRUE(QCoro::waitFor(view.load(QUrl(QStringLiteral("http://127.0.0.1:%1/start").arg(port)))));
  ASSERT_TRUE(waitFor([&] { return urls.size() >= 2; })) << urls.size();
  EXPECT_EQ(urls[0].path(), QStringLiteral("/start"));
  EXPECT_EQ(urls[1].path(), QStringLiteral("/blocked"));
  EXPECT_EQ(agent, QByteArray("Kestrelio"));
  waitFor([] { return false; }, 500);
  EXPECT_EQ(blockedHits, 0);
  QCoro::waitFor(view.clearCookies());
}

}  // namespace
