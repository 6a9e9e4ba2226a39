/*
 * Paints a turning arc whose angle comes from a looping tween: each tween value asks for a
 * repaint, and the paint reads the tween's progress. The tween is started when the widget is shown
 * and stopped when it is hidden.
 */
#include "components/app_button_loader.h"

#include <QPainter>
#include <cmath>

#include "components/style.h"
#include "components/tween.h"

AppButtonLoader::AppButtonLoader(double size, Argb color, double strokeWidth, QWidget* parent)
    : QWidget(parent), size_(size), color_(color), stroke_(strokeWidth), spin_(new Tween(1000, QEasingCurve::Linear, this)) {
  // Rounds up so a fractional size is not clipped: 22.5 gives a 23-pixel square.
  const int side = static_cast<int>(std::ceil(size_));
  setFixedSize(side, side);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(spin_, &Tween::valueChanged, this, qOverload<>(&QWidget::update));
}

QSize AppButtonLoader::sizeHint() const {
  const int side = static_cast<int>(std::ceil(size_));
  return {side, side};
}

void AppButtonLoader::showEvent(QShowEvent*) { spin_->loop(); }
void AppButtonLoader::hideEvent(QHideEvent*) { spin_->stop(); }

void AppButtonLoader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(ui::color(color_), stroke_);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  // The pen straddles its path, so half the stroke is kept free on each side.
  const double inset = stroke_ / 2;
  const QRectF box(inset, inset, size_ - stroke_, size_ - stroke_);
  // A three-quarter arc that turns; its start follows the tween.
  const int start = static_cast<int>(-spin_->progress() * 360 * 16);
  // Qt counts arcs in sixteenths of a degree, counter-clockwise; the negative start turns the arc
  // clockwise. Progress 0.25 gives -1440, a quarter turn.
  p.drawArc(box, start, 270 * 16);
}
