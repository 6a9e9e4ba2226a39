/*
 * Builds the page's widgets once and then redraws them from the flow's flags. Each changed() of
 * the flow runs render(), which picks between the retry view and the web area, adopts the flow's
 * web view widget, rebuilds or drops the cover and ends in place(). Geometry and stacking are set
 * in place() alone, so a resize needs only that call. Clicks on Retry and Back go to the flow, and
 * its toasts and the login event go out through ports_.
 */
#include "features/auth/presentation/login_screen.h"

#include <QLabel>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "components/app_button.h"
#include "components/app_message.h"
#include "components/icon.h"
#include "components/kestrelio_purple_overlay.h"
#include "components/style.h"
#include "features/auth/presentation/web_view_maker.h"
#include "resources/app_style.h"

namespace auth {

LoginScreen::LoginScreen(Ports ports, QWidget* parent) : QWidget(parent), ports_(std::move(ports)) {
  setObjectName(QStringLiteral("LoginScreen"));
  QPalette page = palette();
  page.setColor(QPalette::Window, ui::color(AuthPageStyle::pageBackground));
  setPalette(page);
  setAutoFillBackground(true);
  // The defaults must be filled in before ports_.flow is handed to the flow further down.
  if (!ports_.flow.makeWebView) ports_.flow.makeWebView = engineWebViewMaker(QStringLiteral("Login"));
  if (!ports_.showToast) ports_.showToast = [](const QString& text) { AppMessage::showToast(text); };

  webArea_ = new QWidget(this);
  webArea_->setObjectName(QStringLiteral("loginWebArea"));
  QPalette pal = webArea_->palette();
  pal.setColor(QPalette::Window, ui::color(AuthPageStyle::webArea));
  webArea_->setPalette(pal);

  retry_ = new QWidget(this);
  retry_->setObjectName(QStringLiteral("loginRetryView"));
  auto* rl = new QVBoxLayout(retry_);
  rl->setContentsMargins(AuthPageStyle::retryMargin, 0, AuthPageStyle::retryMargin, 0);
  rl->addStretch();
  auto* text = new QLabel(QStringLiteral("Failed to load login page"), retry_);
  text->setObjectName(QStringLiteral("loginRetryText"));
  text->setFont(ui::font(AuthPageStyle::retryText()));
  text->setAlignment(Qt::AlignCenter);
  rl->addWidget(text, 0, Qt::AlignHCenter);
  rl->addSpacing(AuthPageStyle::retryGap);
  // flow_ is still null here; the lambda reads it at click time, when the constructor has set it.
  auto* button = AppButton::primary([this] { flow_->retry(); }, QStringLiteral("Retry"));
  button->setObjectName(QStringLiteral("loginRetryButton"));
  rl->addWidget(button, 0, Qt::AlignHCenter);
  rl->addStretch();

  auto* back = new QToolButton(this);
  back->setObjectName(QStringLiteral("loginBackButton"));
  back->setAutoRaise(true);
  back->setCursor(Qt::PointingHandCursor);
  back->setIcon(ui::icon(QString::fromLatin1(AuthPageStyle::backArrowAsset), AuthPageStyle::backArrowSize,
                         AuthPageStyle::backArrowSize, AuthPageStyle::backArrow, devicePixelRatioF()));
  back->setIconSize(QSize(AuthPageStyle::backArrowSize, AuthPageStyle::backArrowSize));
  back->setFixedSize(AuthPageStyle::backButtonSize, AuthPageStyle::backButtonSize);
  back->setToolTip(QStringLiteral("Back"));
  connect(back, &QToolButton::clicked, this, [this] { flow_->goBack(); });
  back_ = back;

  // Created after the widgets, because render() uses webArea_, retry_ and back_ without a null
  // test.
  flow_ = new SignInFlow(ports_.flow, this);
  connect(flow_, &SignInFlow::changed, this, &LoginScreen::render);
  connect(flow_, &SignInFlow::toast, this, [this](const QString& t) { ports_.showToast(t); });
  connect(flow_, &SignInFlow::loggedIn, this, [this] {
    if (ports_.loggedIn) ports_.loggedIn();
  });
  // Drawn once before the start: loading() is true from the beginning, so the cover is already
  // there when the page first shows.
  render();
  flow_->start();
}

LoginScreen::~LoginScreen() {
  // The flow goes first: it closes the listener and disposes the web view, whose
  // widget may sit in this page.
  delete flow_;
  flow_ = nullptr;
}

int LoginScreen::webViewTop() const { return flow_ && flow_->backButton() ? AuthPageStyle::backButtonOffset : 0; }

void LoginScreen::render() {
  if (!flow_) return;
  // Neither ready nor loading leaves only the retry view.
  const bool stack = flow_->ready() || flow_->loading();
  const bool loading = flow_->loading();
  retry_->setVisible(!stack);
  webArea_->setVisible(stack);
  // The area is see-through while a page loads: the cover is all the user sees.
  webArea_->setAutoFillBackground(!loading);

  // The widget is taken only once the flow is ready. shownView_ is a QPointer, so it turns null by
  // itself when the widget is destroyed.
  QWidget* view = flow_->webView() && flow_->ready() ? flow_->webView()->widget() : nullptr;
  if (view != shownView_) {
    shownView_ = view;
    // Qt hides a widget when its parent is set, so the setVisible() below has to come after this.
    if (view) view->setParent(webArea_);
  }
  if (shownView_) shownView_->setVisible(!loading);

  if (stack && loading) {
    const bool handling = flow_->handling();
    // The cover is given the handling flag when it is made, so a change of the flag needs a new
    // cover; otherwise the same one stays through repeated changed() signals.
    if (!overlay_ || overlayHandling_ != handling) {
      delete overlay_;
      overlay_ = app::kestrelioPurpleOverlay(handling, handling, this);
      overlay_->setObjectName(QStringLiteral("loginOverlay"));
      overlayHandling_ = handling;
      overlay_->show();
    }
  } else if (overlay_) {
    delete overlay_;
  }
  back_->setVisible(stack && flow_->backButton());
  place();
}

void LoginScreen::place() {
  retry_->setGeometry(rect());
  webArea_->setGeometry(rect());
  if (shownView_) {
    const int top = webViewTop();
    // The height is held at zero or more: a page 30 high with a top of 40 would otherwise give
    // -10.
    shownView_->setGeometry(0, top, width(), std::max(0, height() - top));
  }
  if (overlay_) {
    overlay_->setGeometry(rect());
    overlay_->raise();
  }
  back_->move(0, 0);
  // Raised after the cover, so the button stays visible and clickable on top of it.
  back_->raise();
}

void LoginScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  place();
}

}  // namespace auth
