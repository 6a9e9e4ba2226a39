// A real browser engine as the caller: a web page opening a WebSocket to the bridge
// sends its own Origin, which the bridge must refuse; the same page is let in once
// its origin is on the allowed list, which shows the page really reaches the bridge.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QUrlQuery>

#include "platform/browser_extension/browser_extension_manager.h"
#include "platform/web_view/qt_web_view.h"

namespace {

using browser_extension::BrowserExtensionManager;

bool waitFor(const std::function<bool()>& done, int ms = 20000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

struct Case {
  const char* name;
  bool pageOriginAllowed;
  const char* expected;  // what the page reports of its socket
};

class WebPageOrigin : public ::testing::TestWithParam<Case> {};

TEST_P(WebPageOrigin, OnlyAnAllowedOriginOpensTheBridge) {
  QHttpServer site;
  QString outcome;
  site.route(QStringLiteral("/"), [] {
    return QStringLiteral(
        "<!doctype html><script>"
        "const q = new URLSearchParams(location.search);"
        "const ws = new WebSocket('ws://127.0.0.1:' + q.get('bridge') + '/');"
        "const report = (s) => fetch('/report?state=' + s);"
        "let opened = false;"
        "ws.onopen = () => { opened = true; report('open'); };"
        "ws.onclose = () => { if (!opened) report('refused'); };"
        "</script>");
  });
  site.route(QStringLiteral("/report"), [&](const QHttpServerRequest& r) {
    outcome = QUrlQuery(r.url()).queryItemValue(QStringLiteral("state"));
    return QStringLiteral("ok");
  });
  const quint16 sitePort = site.listen(QHostAddress::LocalHost);
  ASSERT_NE(sitePort, 0);
  const QString pageOrigin = QStringLiteral("http://127.0.0.1:%1").arg(sitePort);

  BrowserExtensionManager bridge;
  bridge.setPort(0);
  QStringList allowed{QStringLiteral("chrome-extension://kestreliotestextension")};
  if (GetParam().pageOriginAllowed) allowed << pageOrigin;
  bridge.setAllowedOrigins(allowed);
  bridge.startServer();
  ASSERT_NE(bridge.serverPort(), 0);

  web_view::QtWebView view;
  ASSERT_TRUE(QCoro::waitFor(view.load(QUrl(QStringLiteral("%1/?bridge=%2").arg(pageOrigin).arg(bridge.serverPort())))));
  ASSERT_TRUE(waitFor([&] { return !outcome.isEmpty(); })) << "the page never reported";
  EXPECT_EQ(outcome, QString::fromLatin1(GetParam().expected));
  EXPECT_EQ(bridge.connectionCount(), GetParam().pageOriginAllowed ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Origins, WebPageOrigin,
                         ::testing::Values(Case{"WebPageRefused", false, "refused"},
                                           Case{"AllowedOriginOpens", true, "open"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
