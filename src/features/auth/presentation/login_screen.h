#pragma once
// The sign-in page ("/login"): the provider's pages in an embedded web view, the
// purple cover while a page loads or the code is exchanged, a back button on the
// provider's inner pages, and the retry view when the login page cannot be shown.
// What happens is the flow's; the page draws its flags and passes on its toasts.

#include <QPointer>
#include <QWidget>
#include <functional>

#include "components/kestrelio_purple_overlay.h"
#include "features/auth/domain/sign_in_flow.h"

class QAbstractButton;

namespace auth {

class LoginScreen : public QWidget {
  Q_OBJECT
 public:
  struct Ports {
    SignInFlow::Ports flow;  // a web view over the engine module when none is given
    std::function<void()> loggedIn;                 // AppLoggedInEvent to the page's AppBloc
    std::function<void(const QString&)> showToast;  // the window's message bar when none is given
  };
  explicit LoginScreen(Ports ports, QWidget* parent = nullptr);
  ~LoginScreen() override;

  SignInFlow* flow() const { return flow_; }
  QWidget* webArea() const { return webArea_; }
  QWidget* retryView() const { return retry_; }
  QAbstractButton* backButton() const { return back_; }
  app::KestrelioPurpleOverlay* overlay() const { return overlay_; }
  // Where the web view starts inside the page (moved down while the back button shows).
  int webViewTop() const;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void render();
  void place();

  Ports ports_;
  SignInFlow* flow_ = nullptr;
  QWidget* webArea_ = nullptr;
  QPointer<QWidget> shownView_;
  QPointer<app::KestrelioPurpleOverlay> overlay_;
  bool overlayHandling_ = false;
  QAbstractButton* back_ = nullptr;
  QWidget* retry_ = nullptr;
};

}  // namespace auth
