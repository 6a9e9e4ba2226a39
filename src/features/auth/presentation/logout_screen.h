#pragma once
// The sign-out page ("/logout"): the purple cover while a hidden web view loads the
// provider's end-session page; the flow completes once and the page passes that on.

#include <QWidget>
#include <functional>

#include "features/auth/domain/sign_out_flow.h"

namespace app {
class KestrelioPurpleOverlay;
}

namespace auth {

class LogoutScreen : public QWidget {
  Q_OBJECT
 public:
  struct Ports {
    SignOutFlow::Ports flow;         // a web view over the engine module when none is given
    std::function<void()> completed;  // AppLoggedOutCompleteEvent to the page's AppBloc
  };
  explicit LogoutScreen(Ports ports, QWidget* parent = nullptr);
  ~LogoutScreen() override;

  SignOutFlow* flow() const { return flow_; }
  app::KestrelioPurpleOverlay* overlay() const { return overlay_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  Ports ports_;
  SignOutFlow* flow_ = nullptr;
  app::KestrelioPurpleOverlay* overlay_ = nullptr;
};

}  // namespace auth
