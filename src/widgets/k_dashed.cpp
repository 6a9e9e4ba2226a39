/*
 * Draws dashes along a line or a rounded rectangle, and lays such an outline over a child widget.
 * KDashed places the child on resize and watches its geometry through an event filter. Each change
 * goes through measure(), which stores the child's size and asks the overlay to repaint. The
 * overlay reads that size back through measured() to choose between outline and line, so it draws
 * nothing before the first measurement.
 */
#include "widgets/k_dashed.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "components/style.h"

// A dash counts only with its whole gap: dash 5 and gap 3 along 30 give floor(30 / 8) = 3 dashes,
// the last from 16 to 21. A step of zero gives no dashes instead of a division by zero.
int DottedLinePainter::lineDashCount(double length) const {
  const double step = dashLength + gapLength;
  return step > 0 ? static_cast<int>(std::floor(length / step)) : 0;
}

void DottedLinePainter::paint(QPainter& p, const QSizeF& size) const {
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(ui::color(color), strokeWidth);
  // Other caps would lengthen each dash at both ends and eat into the gaps.
  pen.setCapStyle(Qt::FlatCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  if (isShape) {
    QPainterPath outline;
    // The pen is centred on the path, so moving it in by half its width keeps the stroke inside
    // the area.
    const double inset = strokeWidth / 2;
    outline.addRoundedRect(QRectF(QPointF(0, 0), size).adjusted(inset, inset, -inset, -inset), radius, radius);
    const double total = outline.length();
    for (double start = 0; start < total; start += dashLength + gapLength) {
      const double end = std::min(total, start + dashLength);
      QPainterPath dash;
      // Each dash is a polyline with points about one unit apart, so it bends round the corners: a
      // dash of 5 gets 5 steps and 6 points. The last dash is cut at the end of the path.
      const int steps = std::max(2, static_cast<int>(std::ceil(end - start)));
      for (int i = 0; i <= steps; ++i) {
        const double at = outline.percentAtLength(start + (end - start) * i / steps);
        const QPointF point = outline.pointAtPercent(at);
        if (i == 0)
          dash.moveTo(point);
        else
          dash.lineTo(point);
      }
      p.drawPath(dash);
    }
    return;
  }
  // Equal sides count as vertical.
  const bool horizontal = size.width() > size.height();
  const double length = horizontal ? size.width() : size.height();
  const int count = lineDashCount(length);
  if (count < 2) return;
  for (int i = 0; i < count; ++i) {
    const double from = i * (dashLength + gapLength);
    if (horizontal)
      p.drawLine(QPointF(from, size.height() / 2), QPointF(from + dashLength, size.height() / 2));
    else
      p.drawLine(QPointF(size.width() / 2, from), QPointF(size.width() / 2, from + dashLength));
  }
}

namespace {
class Outline : public QWidget {
 public:
  Outline(KDashed* owner, DottedLinePainter painter) : QWidget(owner), owner_(owner), painter_(painter) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto m = owner_->measured();
    if (!m) return;
    // A zero side counts as 2, and only a box with both sides draws an outline.
    DottedLinePainter pp = painter_;
    // A child of 0 x 40 becomes a 2 x 40 area in line mode, a vertical dashed line at x = 1. The
    // change is made on a copy, so the stored painter keeps its settings.
    pp.isShape = m->width() != 0 && m->height() != 0;
    QPainter p(this);
    pp.paint(p, QSizeF(m->width() == 0 ? 2 : m->width(), m->height() == 0 ? 2 : m->height()));
  }

 private:
  KDashed* owner_;
  DottedLinePainter painter_;
};
}  // namespace

KDashed::KDashed(QWidget* child, Options options, QWidget* parent) : QWidget(parent), child_(child), options_(options) {
  DottedLinePainter painter;
  painter.color = options_.color;
  painter.dashLength = options_.dashLength;
  painter.gapLength = options_.gapLength;
  painter.strokeWidth = options_.strokeWidth;
  painter.radius = options_.borderRadius;
  if (child_) {
    // Reparenting makes this widget the child's owner.
    child_->setParent(this);
    child_->installEventFilter(this);
  }
  outline_ = new Outline(this, painter);
  outline_->raise();
}

QSize KDashed::sizeHint() const { return {qRound(options_.width), qRound(options_.height)}; }

void KDashed::resizeEvent(QResizeEvent*) {
  if (child_) {
    // The child stands centred, clipped to the rounded corners.
    const QSize hint = child_->sizeHint().isValid() ? child_->sizeHint().boundedTo(size()) : size();
    // A child with a fixed horizontal policy keeps its size hint, while others fill the box. In a
    // 150 x 150 box a fixed 100 x 60 child lands at (25, 45).
    const QSize want = child_->sizePolicy().horizontalPolicy() == QSizePolicy::Fixed ? hint : size();
    child_->setGeometry(QRect(QPoint((width() - want.width()) / 2, (height() - want.height()) / 2), want));
    if (options_.borderRadius > 0) {
      QPainterPath clip;
      clip.addRoundedRect(QRectF(QPointF(0, 0), want), options_.borderRadius, options_.borderRadius);
      // The mask is in the child's own coordinates, hence the origin (0, 0) rather than the
      // child's position.
      child_->setMask(QRegion(clip.toFillPolygon().toPolygon()));
    }
  }
  outline_->setGeometry(outlineRect());
  outline_->raise();
  measure();
}

bool KDashed::eventFilter(QObject* watched, QEvent* event) {
  if (watched == child_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
    // A move shifts the overlay but leaves the size alone, so measure() then asks for no repaint.
    outline_->setGeometry(outlineRect());
    measure();
  }
  return QWidget::eventFilter(watched, event);
}

// The outline covers the child, at least 2 × 2 (a zero side is drawn as 2).
QRect KDashed::outlineRect() const {
  QRect r = child_ ? child_->geometry() : rect();
  r.setSize(r.size().expandedTo(QSize(2, 2)));
  return r;
}

void KDashed::measure() {
  if (!child_) return;
  const QSize now = child_->size();
  if (measured_ && *measured_ == now) return;
  measured_ = now;
  outline_->update();
}
