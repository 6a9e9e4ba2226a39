#pragma once
// What the sign-out page does, without its widgets: bind the loopback listener,
// load the end-session page with the ID token as hint in a hidden web view, and
// complete once (cookies removed, token cleared, sign-out hooks run) on the first of
// a matching URL, a request to the listener or a missing ID token.

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

#include "core/coro/lifetime.h"
#include "platform/loopback/loopback_listener.h"
#include "platform/web_view/web_view.h"

namespace auth {

class SignOutFlow : public QObject {
  Q_OBJECT
 public:
  struct Ports {
    // None (or a null view): the page completes without a web view.
    std::function<std::unique_ptr<web_view::WebView>()> makeWebView;
    // None: the port of the configured redirect (4000 for the default one).
    std::optional<quint16> listenerPort;
  };
  explicit SignOutFlow(Ports ports, QObject* parent = nullptr);
  ~SignOutFlow() override;

  void start();
  bool handled() const { return handled_; }
  web_view::WebView* webView() const { return webView_.get(); }
  quint16 listenerPort() const { return listener_ ? listener_->port() : 0; }

 Q_SIGNALS:
  // Sent once, while the page lives: AppLoggedOutCompleteEvent.
  void completed();

 private:
  void startLocalServer();
  void stopLocalServer();
  bool initializeWebView();
  QCoro::Task<> startLogout();
  QCoro::Task<> handleLogoutCallback();

  Ports ports_;
  std::unique_ptr<loopback::ListenerHandle> listener_;
  std::unique_ptr<web_view::WebView> webView_;
  bool handled_ = false;
  core::Lifetime lifetime_;
};

}  // namespace auth
