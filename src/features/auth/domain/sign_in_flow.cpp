/*
 * Drives the sign-in page from creating the web view to exchanging the code for a token. start()
 * brings up the loopback listener and then the view, startAuth loads the authorise page, and onUrl
 * spots the redirect and hands it to handleAuthCallback, which emits loggedIn or starts over.
 * Failures of the listener, the view, the page load or the exchange lead back through
 * resetToLogin. Waiting coroutines can outlive this object or its view, so they check a lifetime
 * guard, and startAuth also its view, before touching members again.
 */
#include "features/auth/domain/sign_in_flow.h"

#include <QPointer>

#include "core/coro/with_limit.h"
#include "features/auth/webview_utils/webview_utils.h"
#include "loggers/app_logger.h"
#include "managers/auth_manager.h"
#include "platform/network_probe/network_util.h"

namespace auth {

using app_logger::Log;

namespace {
// Used for logging, since the redirect's query carries the code and the state.
QString withoutQuery(const QUrl& url) { return url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment); }
// The low 30 bits of the address, enough to pair a CREATED line with its DISPOSED line.
QString identity(const void* p) { return QString::number(quintptr(p) & 0x3fffffff); }
const QString kNoNetwork = QStringLiteral("No internet connection. Please check your network.");
const QString kCannotLoad = QStringLiteral("Unable to load login page. Check your network.");
const QString kCallbackFailed =
    QStringLiteral("No internet connection found! The app will attempt to log in again when your connection is restored.");
}  // namespace

SignInFlow::SignInFlow(Ports ports, QObject* parent) : QObject(parent), ports_(std::move(ports)) {
  if (!ports_.hasNetwork) ports_.hasNetwork = [] { return network::NetworkUtil::hasNetwork(); };
  Log::d(QStringLiteral("LoginScreen CREATED -> ") + identity(this));
}

SignInFlow::~SignInFlow() {
  Log::d(QStringLiteral("LoginScreen DISPOSED -> ") + identity(this));
  // Ended before the members are torn down, so that a coroutine resuming later finds its guard
  // false and leaves.
  lifetime_.end();
  if (listener_) {
    listener_.reset();
    Log::d(QStringLiteral("Local server stopped"));
  }
  disposeWebView();
}

void SignInFlow::start() {
  // Queued, so the work begins from the event loop after start() has returned, and Qt drops the
  // call if this object is destroyed first.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Must come before initializeWebView, which reads foreignListener_ to decide whether to
        // block requests to the redirect URI.
        startLocalServer();
        core::spawn(initializeWebView(), "LoginScreen");
      },
      Qt::QueuedConnection);
}

void SignInFlow::retry() { core::spawn(resetToLogin(), "LoginScreen retry"); }

void SignInFlow::goBack() {
  if (webView_) webView_->goBack();
}

void SignInFlow::startLocalServer() {
  QString error;
  // The listener only gives the redirect a page to land on and logs its arrival; the code itself
  // is taken from the web view's URL in onUrl.
  listener_ = loopback::LoopbackListener::acquire(
      [](const loopback::Request& r) {
        if (r.query.hasQueryItem(QStringLiteral("code")))
          return QByteArray("<html><head><title>Kestrelio Authentication</title></head><body></body></html>");
        return QByteArray("<html><body><h2>Kestrelio OAuth Server</h2></body></html>");
      },
      &error, ports_.listenerPort.value_or(redirectPort(services::AuthSettings::current())));
  if (!listener_) {
    // Another program holds the port: the redirect is still read from the web view's
    // URL, and the web view never sends it there.
    Log::d(QStringLiteral("Error starting local server: ") + error);
    foreignListener_ = true;
    return;
  }
  Log::d(QStringLiteral("Local server started on 127.0.0.1:%1").arg(listener_->port()));
  connect(listener_.get(), &loopback::ListenerHandle::requestReceived, this, [](const loopback::Request& r) {
    Log::d(QStringLiteral("Received request: ") + r.path);
    if (r.query.hasQueryItem(QStringLiteral("code"))) Log::d(QStringLiteral("Received authorization code"));
  });
  connect(listener_.get(), &loopback::ListenerHandle::failed, this,
          [this](const QString&) { core::spawn(resetToLogin(), "LoginScreen listener"); });
}

QCoro::Task<bool> SignInFlow::requireNetwork() {
  auto alive = lifetime_.guard();
  const bool online = co_await ports_.hasNetwork();
  // False here can also mean that this object is gone, so callers check their own guard before
  // they act on the answer.
  if (!alive) co_return false;
  if (!online) Q_EMIT toast(kNoNetwork);
  co_return online;
}

void SignInFlow::disposeWebView() {
  // Moved out first, so webView_ is already null while the old view is being destroyed and
  // anything that runs then finds no view.
  auto old = std::move(webView_);
  ready_ = false;
  old.reset();
}

QCoro::Task<> SignInFlow::initializeWebView() {
  auto alive = lifetime_.guard();
  const bool online = co_await requireNetwork();
  if (!alive) co_return;
  if (!online) {
    // Without a network the flow stops here with no view; nothing in this branch schedules another
    // try, so it takes a new call such as retry().
    loading_ = false;
    ready_ = false;
    Q_EMIT changed();
    co_return;
  }
  // resetToLogin has already disposed the view, but an overlapping reset may have made a new one
  // during its pause.
  disposeWebView();
  co_await core::time::sleep(core::time::Millis(100));
  if (!alive) co_return;
  if (ports_.makeWebView) webView_ = ports_.makeWebView();
  if (!webView_) {
    Log::e(QStringLiteral("Login Error initializing WebView: the web view could not be created"));
    // One automatic retry, then the retry view: a view that cannot be made is not
    // tried again and again.
    if (++creationFailures_ <= 1) {
      Q_EMIT toast(QStringLiteral("Unable to open login screen. Retrying..."));
      co_await resetToLogin();
    } else {
      // Reached from the second failure in a row. The count is cleared only when a view is
      // created, so a manual retry that fails again lands here at once.
      loading_ = false;
      ready_ = false;
      Q_EMIT changed();
    }
    co_return;
  }
  creationFailures_ = 0;
  webView_->setUserAgent(QStringLiteral("Kestrelio"));
  if (foreignListener_) webView_->blockRequestsTo(QUrl(services::AuthSettings::current().redirectUri));
  // Connected before startAuth loads anything, so that no address change of the attempt is missed.
  connect(webView_.get(), &web_view::WebView::urlChanged, this, &SignInFlow::onUrl);
  connect(webView_.get(), &web_view::WebView::failed, this,
          [this](const QString&) { core::spawn(resetToLogin(), "LoginScreen web view"); });
  ready_ = true;
  Q_EMIT changed();
  co_await startAuth();
}

QCoro::Task<> SignInFlow::startAuth() {
  auto alive = lifetime_.guard();
  loading_ = true;
  // Lets onUrl accept one redirect for the new attempt.
  exchanging_ = false;
  ++attempts_;
  Q_EMIT changed();
  QString failure;
  // A reset while this attempt waits disposes its web view; the newer attempt then owns the page.
  QPointer<web_view::WebView> view(webView_.get());
  co_await WebviewUtils::clearWebViewCookies(view);
  if (!alive || !view) co_return;
  const bool online = co_await requireNetwork();
  if (!alive || !view) co_return;
  if (!online) {
    failure = QStringLiteral("No network");
  } else {
    // Each attempt replaces the verifier and the state, so a redirect left over from an earlier
    // one fails the state comparison in readRedirect.
    verifier_ = generateCodeVerifier();
    const QString challenge = generateCodeChallenge(verifier_);
    state_ = generateState();
    const QString url = authorizeUrl(services::AuthSettings::current(), state_, challenge);
    Log::d(QStringLiteral("Login authUrl: ") + authorizeUrlForLog(url));
    std::function<QCoro::Task<bool>()> load = [view, url] { return view->load(QUrl(url)); };
    const core::Limited<bool> r = co_await core::withLimit(load, core::time::Millis(kLoadLimitMs));
    if (!alive || !view) co_return;
    // A timeout, a missing result and a result of false all count as a failed load; the error text
    // is used when there is one.
    if (r.timedOut)
      failure = QStringLiteral("TimeoutException: Auth page load timeout");
    else if (!r.value || !*r.value)
      failure = r.error.isEmpty() ? QStringLiteral("the page could not be loaded") : r.error;
  }
  if (!failure.isEmpty()) {
    Log::e(QStringLiteral("Auth start failure: ") + failure);
    Q_EMIT toast(kCannotLoad);
    // Spawned, not awaited, so this attempt can end while the reset disposes its view. If the
    // network is still missing, the reset stops in initializeWebView's offline branch; otherwise a
    // new attempt follows.
    core::spawn(resetToLogin(), "LoginScreen reset");
  }
  loading_ = false;
  Q_EMIT changed();
}

void SignInFlow::onUrl(const QUrl& url) {
  Log::d(QStringLiteral("Login _urlSubscription ") + withoutQuery(url));
  const services::AuthSettings& s = services::AuthSettings::current();
  const RedirectRead read = readRedirect(url, s, state_);
  if (read.isRedirect) {
    // The redirect's request is not needed once its code is read.
    if (foreignListener_ && webView_) webView_->stop();
    // The view may report the redirect address more than once, but a code can be exchanged only
    // once, so later reports are ignored until startAuth clears the flag.
    if (!exchanging_) {
      exchanging_ = true;
      core::spawn(handleAuthCallback(read), "LoginScreen callback");
    }
  }
  // The redirect passes through here too: an http loopback address is not a login page, so
  // loading_ stays on during the exchange.
  const QString text = url.toString();
  loginPage_ = isLoginPage(text, s);
  loading_ = !loginPage_;
  backButton_ = showBackButton(text, s);
  Q_EMIT changed();
}

QCoro::Task<> SignInFlow::handleAuthCallback(RedirectRead read) {
  auto alive = lifetime_.guard();
  loading_ = true;
  handling_ = true;
  Q_EMIT changed();
  QString failure = read.error;
  if (failure.isEmpty()) {
    const QString code = read.code;
    // Copied, because a reset during the exchange lets startAuth overwrite verifier_.
    const QString verifier = verifier_;
    std::function<QCoro::Task<std::optional<models::Token>>()> exchange = [code, verifier] {
      return managers::AuthManager::instance().exchangeCodeForToken(code, verifier);
    };
    // The result has two levels: r.value is empty when the call gave no result, and *r.value is
    // empty when it finished without a token.
    const auto r = co_await core::withLimit(exchange, core::time::Millis(kExchangeLimitMs));
    if (!alive) co_return;
    if (r.timedOut)
      failure = QStringLiteral("TimeoutException: the code exchange took longer than 15 s");
    else if (!r.value || !*r.value)
      failure = QStringLiteral("Exception: the code was not exchanged for a token");
  }
  if (failure.isEmpty()) {
    Q_EMIT loggedIn();
    co_return;
  }
  // An invalid redirect arrives here directly, without any exchange.
  Log::e(QStringLiteral("Auth callback error: ") + failure);
  loading_ = false;
  Q_EMIT changed();
  Q_EMIT toast(kCallbackFailed);
  co_await resetToLogin();
}

QCoro::Task<> SignInFlow::resetToLogin() {
  auto alive = lifetime_.guard();
  // Disposing at once also ends a startAuth still waiting on this view, since its QPointer turns
  // null.
  disposeWebView();
  co_await core::time::sleep(core::time::Millis(150));
  if (!alive) co_return;
  co_await initializeWebView();
}

}  // namespace auth
