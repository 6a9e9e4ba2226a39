#pragma once
// A web view that records what it is asked and reports the URLs a test gives it.

#include <QList>
#include <QUrl>

#include "platform/web_view/web_view.h"

namespace authtest {

class FakeWebView final : public web_view::WebView {
 public:
  QWidget* widget() override { return nullptr; }
  void setUserAgent(const QString& a) override { agent = a; }
  QCoro::Task<bool> load(QUrl url) override {
    loads << url;
    co_return true;
  }
  void goBack() override {}
  void stop() override { ++stops; }
  QCoro::Task<> clearCookies() override {
    ++cookieClears;
    co_return;
  }
  void blockRequestsTo(const QUrl& t) override { blocked = t; }
  void report(const QString& url) { Q_EMIT urlChanged(QUrl(url)); }
  QString agent;
  QList<QUrl> loads;
  int cookieClears = 0;
  int stops = 0;
  QUrl blocked;
};

}  // namespace authtest
