/*
 * Works the colour out from the time since construction, not from a frame count, so a late frame
 * changes the smoothness but not the rhythm. While the widget is shown a repeating timer asks for
 * repaints, and each paint reads the colour afresh.
 */
#include "features/menu/settings/audio_settings/presentation/widgets/pulsing_icon.h"

#include "components/icon.h"

#include <QPainter>
#include <cmath>

namespace S = AudioSettingsStyle;

namespace {
int channel(Argb c, int shift) { return int((c >> shift) & 0xFF); }
}  // namespace

PulsingIcon::PulsingIcon(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pulsingIcon"));
  setFixedSize(S::buttonIconSize, S::buttonIconSize);
  start_ = core::time::monotonicMillis();
}

QSize PulsingIcon::sizeHint() const { return {S::buttonIconSize, S::buttonIconSize}; }

Argb PulsingIcon::currentColor() const {
  const qint64 period = 2 * S::pulseMs;
  // With pulseMs at 400, 600 ms gives f = (800 - 600) / 400 = 0.5, and 800 ms wraps to 0.
  const qint64 t = (core::time::monotonicMillis() - start_) % period;
  // 0 → 1 over the first 400 ms, back to 0 over the next.
  const double f = t < S::pulseMs ? double(t) / S::pulseMs : double(period - t) / S::pulseMs;
  Argb out = 0xFF000000;
  for (int shift : {16, 8, 0}) {
    const int a = channel(S::pulseFrom, shift), b = channel(S::pulseTo, shift);
    // Each channel moves by itself: from 0 to 200 at f = 0.5 gives 100.
    out |= Argb(std::lround(a + (b - a) * f)) << shift;
  }
  return out;
}

void PulsingIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(rect(), ui::icon(QString::fromLatin1(S::recordIcon), width(), height(), currentColor(), devicePixelRatioF()));
}

void PulsingIcon::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  frames_ = core::time::repeating(std::chrono::milliseconds(S::pulseFrameMs), this, [this] { update(); });
}

void PulsingIcon::hideEvent(QHideEvent* e) {
  frames_.cancel();
  QWidget::hideEvent(e);
}
