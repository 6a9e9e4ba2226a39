#include "platform/web_view/qt_web_view.h"

#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace web_view {

namespace {

// Navigation is reported from the event loop, never from inside the engine's callback.
void reportLater(const QPointer<QtWebView>& view, const QUrl& url) {
  QMetaObject::invokeMethod(view, [v = view, url] { if (v) Q_EMIT v->urlChanged(url); }, Qt::QueuedConnection);
}

// Reports every main-frame request, redirects included, before it is sent: the
// redirect to the loopback address is seen even when no page answers there.
class Watcher final : public QWebEngineUrlRequestInterceptor {
 public:
  explicit Watcher(QtWebView* view) : QWebEngineUrlRequestInterceptor(view), view_(view) {}
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    if (info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame) return;
    const QUrl url = info.requestUrl();
    if (view_ && view_->blocks(url)) info.block(true);
    reportLater(view_, url);
  }

 private:
  QPointer<QtWebView> view_;
};

// Refuses a navigation to a blocked address before any request for it is made: the
// interceptor alone let a redirect through now and then.
class GuardedPage final : public QWebEnginePage {
 public:
  GuardedPage(QWebEngineProfile* profile, QObject* parent, QtWebView* view)
      : QWebEnginePage(profile, parent), view_(view) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    if (isMainFrame && view_ && view_->blocks(url)) {
      // Still reported: the caller reads the redirect's address from it.
      reportLater(view_, url);
      return false;
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
  }

 private:
  QPointer<QtWebView> view_;
};

}  // namespace

QtWebView::QtWebView(QObject* parent) : WebView(parent) {
  profile_ = new QWebEngineProfile(this);  // no storage name: off the record, in memory
  profile_->setUrlRequestInterceptor(new Watcher(this));
  view_ = new QWebEngineView();
  view_->setPage(new GuardedPage(profile_, view_, this));
  connect(view_->page(), &QWebEnginePage::renderProcessTerminated, this,
          [this](auto, int code) { Q_EMIT failed(QStringLiteral("render process ended (%1)").arg(code)); });
}

QtWebView::~QtWebView() {
  // The page must go before its profile.
  delete view_;
}

bool QtWebView::blocks(const QUrl& url) const {
  auto path = [](const QUrl& u) { return u.path().isEmpty() ? QStringLiteral("/") : u.path(); };
  return blocked_.isValid() && url.scheme() == blocked_.scheme() && url.host() == blocked_.host() &&
         url.port(80) == blocked_.port(80) && path(url) == path(blocked_);
}

QWidget* QtWebView::widget() { return view_; }

void QtWebView::setUserAgent(const QString& agent) { profile_->setHttpUserAgent(agent); }

QCoro::Task<bool> QtWebView::load(QUrl url) {
  if (!view_) co_return false;
  view_->load(url);
  co_return true;
}

void QtWebView::goBack() {
  if (view_) view_->back();
}

void QtWebView::stop() {
  if (view_) view_->stop();
}

void QtWebView::runJavaScript(const QString& script, std::function<void(const QString&)> done) {
  if (!view_) {
    if (done) done(QString());
    return;
  }
  view_->page()->runJavaScript(script, [done](const QVariant& v) {
    if (done) done(v.toString());
  });
}

QCoro::Task<> QtWebView::clearCookies() {
  profile_->cookieStore()->deleteAllCookies();
  co_return;
}

}  // namespace web_view
