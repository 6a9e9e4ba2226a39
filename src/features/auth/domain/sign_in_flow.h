#pragma once
// What the sign-in page does, without its widgets: one attempt after another of the
// authorisation-code flow with PKCE in a web view, the loopback listener, the
// exchange of the redirect's code and the page's flags.

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

#include "core/coro/lifetime.h"
#include "features/auth/domain/oauth_request.h"
#include "platform/loopback/loopback_listener.h"
#include "platform/web_view/web_view.h"

namespace auth {

class SignInFlow : public QObject {
  Q_OBJECT
 public:
  static constexpr int kLoadLimitMs = 12000;
  static constexpr int kExchangeLimitMs = 15000;
  struct Ports {
    std::function<std::unique_ptr<web_view::WebView>()> makeWebView;
    std::function<QCoro::Task<bool>()> hasNetwork;  // default: NetworkUtil::hasNetwork
    // None: the port of the configured redirect (4000 for the default one).
    std::optional<quint16> listenerPort;
  };
  explicit SignInFlow(Ports ports, QObject* parent = nullptr);
  ~SignInFlow() override;

  void start();
  void retry();  // the retry view's button
  void goBack();

  bool loading() const { return loading_; }
  bool handling() const { return handling_; }
  bool ready() const { return ready_; }
  bool loginPage() const { return loginPage_; }
  bool backButton() const { return backButton_; }
  web_view::WebView* webView() const { return webView_.get(); }
  const QString& state() const { return state_; }
  int attempts() const { return attempts_; }

 Q_SIGNALS:
  void changed();
  void toast(const QString& text);
  void loggedIn();  // AppLoggedInEvent

 private:
  void startLocalServer();
  QCoro::Task<> initializeWebView();
  QCoro::Task<> startAuth();
  void onUrl(const QUrl& url);
  QCoro::Task<> handleAuthCallback(RedirectRead read);
  QCoro::Task<> resetToLogin();
  void disposeWebView();
  QCoro::Task<bool> requireNetwork();

  Ports ports_;
  std::unique_ptr<loopback::ListenerHandle> listener_;
  bool foreignListener_ = false;
  std::unique_ptr<web_view::WebView> webView_;
  bool loading_ = true;
  bool handling_ = false;
  bool loginPage_ = false;
  bool ready_ = false;
  bool backButton_ = false;
  bool exchanging_ = false;  // this attempt's code has been taken
  int creationFailures_ = 0;
  int attempts_ = 0;
  QString verifier_;
  QString state_;
  core::Lifetime lifetime_;
};

}  // namespace auth
