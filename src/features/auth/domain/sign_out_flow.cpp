/*
 * Runs a sign-out to which several triggers can put an end. After the queued start, the listener
 * is bound before startLogout() creates the web view and loads the end-session page. A matching
 * URL, a request to the listener, a missing token or view, or a failed load each lead to
 * handleLogoutCallback(), where handled_ lets only the first one through. That call clears cookies
 * and token, runs the hooks and reports completion.
 */
#include "features/auth/domain/sign_out_flow.h"

#include "features/auth/domain/oauth_request.h"
#include "features/auth/webview_utils/webview_utils.h"
#include "loggers/app_logger.h"
#include "managers/token_manager.h"
#include "services/auth_settings.h"

namespace auth {

using app_logger::Log;

namespace {
// The end-session address carries the ID token in its query, so URLs are logged without query and
// fragment.
QString withoutQuery(const QUrl& url) { return url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment); }
QString identity(const void* p) { return QString::number(quintptr(p) & 0x3fffffff); }
}  // namespace

SignOutFlow::SignOutFlow(Ports ports, QObject* parent) : QObject(parent), ports_(std::move(ports)) {
  Log::d(QStringLiteral("LogoutScreen CREATED -> ") + identity(this));
}

SignOutFlow::~SignOutFlow() {
  Log::d(QStringLiteral("LogoutScreen DISPOSED -> ") + identity(this));
  // Ended first, so that a coroutine resumed later finds its guard false and leaves the members
  // freed below alone.
  lifetime_.end();
  stopLocalServer();
  webView_.reset();
}

void SignOutFlow::start() {
  // Queued because LogoutScreen calls start() from its constructor: completed() cannot reach the
  // owner before that constructor has returned.
  QMetaObject::invokeMethod(
      this,
      [this] {
        startLocalServer();
        core::spawn(startLogout(), "LogoutScreen");
      },
      Qt::QueuedConnection);
}

void SignOutFlow::startLocalServer() {
  QString error;
  listener_ = loopback::LoopbackListener::acquire([](const loopback::Request&) { return QByteArray("<html><body></body></html>"); },
                                                  &error,
                                                  ports_.listenerPort.value_or(redirectPort(services::AuthSettings::current())));
  // A listener that cannot be had does not stop the sign-out: URL changes and the load result can
  // still complete it.
  if (!listener_) {
    Log::d(QStringLiteral("Error starting logout local server: ") + error);
    return;
  }
  Log::d(QStringLiteral("Logout local server started on 127.0.0.1:%1").arg(listener_->port()));
  connect(listener_.get(), &loopback::ListenerHandle::requestReceived, this, [this](const loopback::Request& r) {
    Log::d(QStringLiteral("Logout server received request: ") + r.path);
    core::spawn(handleLogoutCallback(), "LogoutScreen listener");
  });
}

void SignOutFlow::stopLocalServer() {
  if (!listener_) return;
  listener_.reset();
  Log::d(QStringLiteral("Logout local server stopped"));
}

bool SignOutFlow::initializeWebView() {
  if (ports_.makeWebView) webView_ = ports_.makeWebView();
  if (!webView_) {
    Log::e(QStringLiteral("Logout Error initializing WebView: no web view could be created"));
    return false;
  }
  webView_->setUserAgent(QStringLiteral("Kestrelio"));
  connect(webView_.get(), &web_view::WebView::urlChanged, this, [this](const QUrl& url) {
    Log::d(QStringLiteral("Logout WebView URL: ") + withoutQuery(url));
    const QString text = url.toString();
    // The comparison is case-sensitive, hence both spellings of logout.
    if (text.contains(QStringLiteral("endsession")) || text.contains(QStringLiteral("logout")) ||
        text.contains(QStringLiteral("Logout")))
      core::spawn(handleLogoutCallback(), "LogoutScreen url");
  });
  return true;
}

QCoro::Task<> SignOutFlow::startLogout() {
  auto alive = lifetime_.guard();
  const bool haveView = initializeWebView();
  const QString idToken = managers::TokenManager::instance().idToken();
  if (idToken.isEmpty() || !haveView) {
    // Without a token there is nothing to end at the server; without a web view the
    // sign-out still completes here (the provider's session then ends on its own).
    co_await handleLogoutCallback();
    co_return;
  }
  const QString address = services::AuthSettings::current().endSessionEndpoint() + QStringLiteral("?id_token_hint=");
  // Logged before the token is appended, so the hint stays out of the log.
  Log::d(QStringLiteral("Logout URL: ") + address);
  const QUrl url(address + QString::fromLatin1(QUrl::toPercentEncoding(idToken)));
  const bool started = co_await webView_->load(url);
  // The page may have been destroyed during the load.
  if (!alive) co_return;
  if (!started) co_await handleLogoutCallback();
}

QCoro::Task<> SignOutFlow::handleLogoutCallback() {
  // Tested and set with no await in between, so two triggers on the event loop cannot both get
  // through.
  if (handled_) co_return;
  handled_ = true;
  auto alive = lifetime_.guard();
  try {
    if (webView_) co_await WebviewUtils::clearWebViewCookies(webView_.get());
    co_await managers::TokenManager::instance().clearToken();
  } catch (const std::exception& e) {
    Log::d(QStringLiteral("Logout cleanup error: ") + QString::fromUtf8(e.what()));
  }
  // Outside the try above, so the hooks also run after a failed cleanup.
  co_await managers::TokenManager::instance().runSignOutHooks();
  // The cleanup goes on without the page; only the signal needs the object alive.
  if (alive) Q_EMIT completed();
}

}  // namespace auth
