#pragma once
// A web view that records what it is asked and reports the URLs a test gives it.

#include <QList>
#include <QPointer>
#include <QUrl>
#include <coroutine>
// Widget tests give the view a plain widget as its page; the others have no widgets.
#if __has_include(<QWidget>)
#include <QWidget>
#define KQ_FAKE_WEB_VIEW_SURFACE 1
#endif
#include <optional>
#include <stdexcept>

#include "platform/web_view/web_view.h"

namespace authtest {

// Holds awaiting loads until the test lets them go (a load that never ends).
struct LoadGate {
  std::vector<std::coroutine_handle<>> waiters;
  void release() {
    auto w = std::exchange(waiters, {});
    for (auto h : w) h.resume();
  }
  auto wait() {
    struct A {
      LoadGate* g;
      bool await_ready() const { return false; }
      void await_suspend(std::coroutine_handle<> h) { g->waiters.push_back(h); }
      void await_resume() {}
    };
    return A{this};
  }
};

class FakeWebView final : public web_view::WebView {
 public:
  // withSurface: a plain widget stands for the page (needs a QApplication).
  explicit FakeWebView(bool withSurface = false, LoadGate* hang = nullptr) : hang_(hang) {
#ifdef KQ_FAKE_WEB_VIEW_SURFACE
    if (withSurface) surface_ = new QWidget;
#else
    (void)withSurface;
#endif
  }
#ifdef KQ_FAKE_WEB_VIEW_SURFACE
  ~FakeWebView() override { delete surface_; }
  QWidget* widget() override { return surface_; }
#else
  QWidget* widget() override { return nullptr; }
#endif
  void setUserAgent(const QString& a) override { agent = a; }
  QCoro::Task<bool> load(QUrl url) override {
    loads << url;
    if (hang_) co_await hang_->wait();
    co_return true;
  }
  void goBack() override { ++backs; }
  void stop() override { ++stops; }
  QCoro::Task<> clearCookies() override {
    ++cookieClears;
    if (failCookies) throw std::runtime_error("the cookie store is gone");
    co_return;
  }
  void blockRequestsTo(const QUrl& t) override { blocked = t; }
  void report(const QString& url) { Q_EMIT urlChanged(QUrl(url)); }
  QString agent;
  QList<QUrl> loads;
  int cookieClears = 0;
  int stops = 0;
  int backs = 0;
  bool failCookies = false;
  QUrl blocked;

 private:
#ifdef KQ_FAKE_WEB_VIEW_SURFACE
  QPointer<QWidget> surface_;
#endif
  LoadGate* hang_ = nullptr;
};

}  // namespace authtest
