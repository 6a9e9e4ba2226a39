/*
 * Paints a purple cover with an optional logo and spinner, either in place at once or sliding in
 * from the right. For a slide the tween lowers slide_ from 1 to 0 and repaints, its end starts a
 * delay timer, and the timer calls showNow to reveal the content. The logo is painted by hand
 * while the spinner is a child widget, so both positions rest on the same sizes.
 */
#include "components/kestrelio_purple_overlay.h"

#include "components/app_button_loader.h"
#include "components/icon.h"
#include "components/style.h"
#include "components/tween.h"
#include "resources/app_style.h"

#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace app {

KestrelioPurpleOverlay::KestrelioPurpleOverlay(bool showContent, bool slideIn, QWidget* parent)
    : QWidget(parent), showContent_(showContent) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  auto* l = new QVBoxLayout(this);
  l->addStretch();
  auto* spinner = new ::AppButtonLoader(AppShellStyle::coverSpinnerSize, AppColors::white,
                                          AppShellStyle::coverSpinnerStroke, this);
  spinner->setObjectName(QStringLiteral("coverSpinner"));
  // Leaves room for the painted logo above the spinner, so the group of logo, gap and spinner is
  // centred as a whole. paintEvent works from the same total; change both together.
  l->addSpacing(AppShellStyle::logoSize + AppShellStyle::logoGap);
  l->addWidget(spinner, 0, Qt::AlignHCenter);
  l->addStretch();
  // The spinner appears only once the cover is in place, so it never has to slide.
  spinner->setVisible(false);
  auto showNow = [this, spinner] {
    // Set even when showContent_ is false, so contentShown() tells that the moment has come, not
    // that a logo is visible.
    contentShown_ = true;
    spinner->setVisible(showContent_);
    update();
  };
  if (!slideIn) {
    slide_ = 0;
    showNow();
    return;
  }
  slide_ = 1;
  auto* tween = new ::Tween(AppShellStyle::coverSlideMs, QEasingCurve::OutCubic, this);
  connect(tween, &::Tween::valueChanged, this, [this](double v) {
    slide_ = 1 - v;
    update();
  });
  connect(tween, &::Tween::finished, this, [this, showNow] {
    contentTimer_ = core::time::singleShot(core::time::Millis(AppShellStyle::coverContentDelayMs), this, showNow);
  });
  tween->forward();
}

void KestrelioPurpleOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // With a width of 400 and slide_ at 0.25 the cover is painted 100 pixels to the right.
  const int dx = static_cast<int>(std::lround(slide_ * width()));
  p.translate(dx, 0);
  p.fillRect(rect(), ui::color(AppColors::purple));
  if (contentShown_ && showContent_) {
    const int s = AppShellStyle::logoSize;
    const int total = s + AppShellStyle::logoGap + AppShellStyle::coverSpinnerSize;
    const QRect logo((width() - s) / 2, (height() - total) / 2, s, s);
    p.drawPixmap(logo, ui::icon(QString::fromLatin1(AppShellStyle::logoAsset), s, s, std::nullopt, devicePixelRatioF()));
  }
}

KestrelioPurpleOverlay* kestrelioPurpleOverlay(bool showContent, bool slideIn, QWidget* parent) {
  return new KestrelioPurpleOverlay(showContent, slideIn, parent);
}

}  // namespace app
