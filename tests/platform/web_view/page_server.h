#pragma once
// The page server of the web view tests, on 127.0.0.1: "/start" redirects to
// "/blocked?code=abc" (the address the tests block), "/blocked" answers a page, "/form"
// is a page with a login field. It notes the user agent of "/start" and how often
// "/blocked" was reached.

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QUrl>

namespace kqtest {

class PageServer {
 public:
  PageServer() {
    server_.route(QStringLiteral("/start"), [this](const QHttpServerRequest& r) {
      agent = r.value("user-agent");
      QHttpServerResponse resp(QHttpServerResponder::StatusCode::Found);
      resp.setHeader("Location", "/blocked?code=abc");
      return resp;
    });
    server_.route(QStringLiteral("/blocked"), [this] {
      ++blockedHits;
      return QStringLiteral("reached");
    });
    server_.route(QStringLiteral("/form"), [] {
      return QHttpServerResponse("text/html", "<html><body><form><input name=login></form></body></html>");
    });
    port_ = server_.listen(QHostAddress::LocalHost);
  }
  quint16 port() const { return port_; }
  QUrl url(const QString& path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path)); }

  int blockedHits = 0;
  QByteArray agent;

 private:
  QHttpServer server_;
  quint16 port_ = 0;
};

}  // namespace kqtest
