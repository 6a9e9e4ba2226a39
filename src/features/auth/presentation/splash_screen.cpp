/*
 * Draws a centred logo that a Tween enlarges: each value change asks for a repaint, and
 * paintEvent() derives the size from the tween's present value.
 */
#include "features/auth/presentation/splash_screen.h"

#include <QPainter>

#include "components/icon.h"
#include "components/style.h"
#include "components/tween.h"
#include "resources/app_style.h"

namespace auth {

SplashScreen::SplashScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("splash_screen"));
  controller_ = new Tween(AuthPageStyle::splashMs, QEasingCurve::OutQuad, this);
  connect(controller_, &Tween::valueChanged, this, qOverload<>(&QWidget::update));
  controller_->forward();
}

// A linear step between the two ends: from 1.0 to 1.5, a tween value of 0.5 gives 1.25. The easing
// is already in the value.
double SplashScreen::scale() const {
  return AuthPageStyle::splashScaleFrom +
         (AuthPageStyle::splashScaleTo - AuthPageStyle::splashScaleFrom) * controller_->value();
}

double SplashScreen::logoSize() const { return AuthPageStyle::splashLogoSize * scale(); }

void SplashScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.fillRect(rect(), ui::color(AuthPageStyle::splashFill));
  // Drawn at the grown size from the vector picture, so the logo stays sharp.
  const int side = static_cast<int>(std::lround(logoSize()));
  // Half of the space left over goes before the logo: a width of 500 and a side of 200 put it at x
  // 150.
  const QRect logo((width() - side) / 2, (height() - side) / 2, side, side);
  p.drawPixmap(logo, ui::icon(QString::fromLatin1(AppShellStyle::logoAsset), side, side, std::nullopt, devicePixelRatioF()));
}

}  // namespace auth
