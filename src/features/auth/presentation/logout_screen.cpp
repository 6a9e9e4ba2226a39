#include "features/auth/presentation/logout_screen.h"

#include <QResizeEvent>

#include "components/kestrelio_purple_overlay.h"
#include "features/auth/presentation/web_view_maker.h"

namespace auth {

LogoutScreen::LogoutScreen(Ports ports, QWidget* parent) : QWidget(parent), ports_(std::move(ports)) {
  setObjectName(QStringLiteral("LogoutScreen"));
  if (!ports_.flow.makeWebView) ports_.flow.makeWebView = engineWebViewMaker(QStringLiteral("Logout"));
  // The web view is never shown: the user sees only the cover while the provider's
  // end-session page loads behind it.
  overlay_ = app::kestrelioPurpleOverlay(true, true, this);
  overlay_->setObjectName(QStringLiteral("logoutOverlay"));
  flow_ = new SignOutFlow(ports_.flow, this);
  connect(flow_, &SignOutFlow::completed, this, [this] {
    if (ports_.completed) ports_.completed();
  });
  flow_->start();
}

LogoutScreen::~LogoutScreen() {
  delete flow_;
  flow_ = nullptr;
}

void LogoutScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  overlay_->setGeometry(rect());
}

}  // namespace auth
