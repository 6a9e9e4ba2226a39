/*
 * Slides a result strip in from above the window, keeps it for a set time and slides it back out.
 * The strip on show is held in one static guarded pointer, so a new one replaces the old. A single
 * tween drives both directions: its value becomes the vertical position, and its end at zero
 * removes the strip.
 */
#include "components/success_overlay.h"

#include "components/root_host.h"
#include "components/snack_bars.h"
#include "components/tween.h"
#include "core/time/clock.h"
#include "resources/app_style.h"

namespace {
QPointer<AnimatedOverlayContent>& shown() {
  static QPointer<AnimatedOverlayContent> p;
  return p;
}
}  // namespace

AnimatedOverlayContent::AnimatedOverlayContent(bool isSuccess, const QString& message, QWidget* parent)
    : QWidget(parent),
      slide_(new Tween(AppHomeStyle::successSlideMs, QEasingCurve::InOutCubic, this)),
      bar_(new OverlayStatusSnackBar(isSuccess, message, message, this)) {
  setObjectName(QStringLiteral("SuccessOverlay"));
  setAttribute(Qt::WA_TransparentForMouseEvents, false);
  connect(slide_, &Tween::valueChanged, this, [this] { relayout(); });
}

void AnimatedOverlayContent::relayout() {
  if (!parentWidget()) return;
  const int w = parentWidget()->width();
  const int h = bar_->hasHeightForWidth() ? bar_->heightForWidth(w) : bar_->sizeHint().height();
  bar_->setGeometry(0, 0, w, h);
  const double v = slide_->value();
  // At v = 0 the strip sits the full lift above its resting place, at 0.5 half of it, and at 1
  // flush with the window's top.
  const int y = static_cast<int>(std::lround(-AppHomeStyle::successHiddenLift * (1.0 - v)));
  setGeometry(0, y, w, h);
}

void SuccessOverlay::showSuccess(QWidget* context) { show(context, true, kSuccess); }
void SuccessOverlay::showFailure(QWidget* context) { show(context, false, kFailure); }
AnimatedOverlayContent* SuccessOverlay::current() { return shown(); }

void SuccessOverlay::hideOverlay() {
  if (auto* e = shown().data()) {
    e->hide();
    e->deleteLater();
  }
  shown() = nullptr;
}

void SuccessOverlay::show(QWidget* context, bool success, const QString& message) {
  hideOverlay();
  RootHost* host = RootHost::of(context);
  if (!host || !host->window()) return;
  auto* entry = new AnimatedOverlayContent(success, message);
  host->insertOverlay(entry);
  // Placed before the slide starts, since insertOverlay() gives it a parent but no geometry.
  entry->relayout();
  entry->raise();
  shown() = entry;
  entry->slideAnimation()->forward();
  QPointer<AnimatedOverlayContent> self(entry);
  entry->hideTimer = core::time::singleShot(std::chrono::milliseconds(AppHomeStyle::successShownMs), entry, [self] {
    // If another strip has taken over by now, this timer must leave it alone.
    if (!self || shown() != self) return;
    QObject::connect(self->slideAnimation(), &Tween::finished, self, [self] {
      // The progress test lets a finished slide back, at 0, remove the strip, but not an end at
      // the shown position.
      if (self && shown() == self && self->slideAnimation()->progress() <= 0) hideOverlay();
    });
    self->slideAnimation()->backward();
  });
}
