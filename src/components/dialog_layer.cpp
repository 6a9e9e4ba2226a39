/*
 * Lays one content widget over a coloured barrier and reports a single result when it ends. A tap
 * beside the content, Escape, a caller's finish() and the destructor all go through complete(),
 * which writes the outcome shared with the awaiter and wakes the waiting coroutine. relayout()
 * places the content by the chosen placement; for a sliding bottom sheet it runs again on each
 * tween step.
 */
#include "components/dialog_layer.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "components/page_covers.h"
#include "components/root_host.h"
#include "components/style.h"
#include "components/tween.h"

#include <cmath>

DialogLayer::DialogLayer(QWidget* content, Options options) : content_(content), options_(std::move(options)) {
  setAttribute(Qt::WA_StyledBackground, false);
  // Lets the layer take the keyboard focus, without which Escape would not reach keyPressEvent.
  setFocusPolicy(Qt::StrongFocus);
  if (content_) content_->setParent(this);
  setObjectName(QStringLiteral("DialogLayer.") + options_.kind);
  ui::PageCovers::mark(this, ui::PageCovers::Reach::window);
}

// A layer destroyed with its window still answers its waiter (with none).
DialogLayer::~DialogLayer() {
  if (complete(std::nullopt)) Q_EMIT finished(std::nullopt);
}

// Returns true only for the first end, so the signal goes out once whichever path comes first. The
// outcome is shared with the awaiter, so the value can still be read after the layer is deleted.
bool DialogLayer::complete(std::optional<QVariant> result) {
  if (outcome_->done) return false;
  outcome_->done = true;
  outcome_->value = std::move(result);
  if (auto h = outcome_->waiter) {
    outcome_->waiter = {};
    // Resume after the tap that ended the dialog has been handled, never inside
    // this layer's own event handler or destructor.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
  }
  return true;
}

// The outcome is recorded before the signal, so a slot that calls finish() again returns at once.
// deleteLater() keeps the layer alive until the event handler that got here has returned.
void DialogLayer::finish(std::optional<QVariant> result) {
  if (!complete(std::move(result))) return;
  Q_EMIT finished(outcome_->value);
  hide();
  deleteLater();
}

void DialogLayer::relayout() {
  if (!content_) return;
  const int w = width() - 2 * options_.sideMargin;
  if (options_.placement == Placement::Anchored) {
    const QRect a = options_.anchor;
    int h = content_->hasHeightForWidth() ? content_->heightForWidth(a.width()) : content_->sizeHint().height();
    if (options_.maxHeight >= 0) h = std::min(h, options_.maxHeight);
    // Kept inside the window: a menu near the bottom edge moves up.
    const int top = std::max(0, std::min(a.top(), height() - h));
    content_->setGeometry(a.left(), top, a.width(), h);
  } else if (options_.placement == Placement::Centre) {
    const int h = content_->hasHeightForWidth() ? content_->heightForWidth(w) : content_->sizeHint().height();
    content_->setGeometry(options_.sideMargin, (height() - h) / 2, w, h);
  } else {
    int h = content_->hasHeightForWidth() ? content_->heightForWidth(width()) : content_->sizeHint().height();
    if (options_.maxHeight > 0) h = std::min(h, options_.maxHeight);
    h = std::min(h, height());
    // With h = 400 and slide() = 0.25 the offset is 300, so only the top 100 pixels show; at 1 the
    // sheet stands on the bottom edge.
    const int offset = static_cast<int>(std::lround((1.0 - slide()) * h));
    content_->setGeometry(0, height() - h + offset, width(), h);
  }
}

double DialogLayer::slide() const { return slide_ ? slide_->value() : 1.0; }

void DialogLayer::showEvent(QShowEvent*) {
  // An existing tween means the layer was shown before, so the slide plays only once.
  if (slide_ || options_.placement != Placement::Bottom || options_.slideMs <= 0) return;
  slide_ = new Tween(options_.slideMs, QEasingCurve::OutCubic, this);
  connect(slide_, &Tween::valueChanged, this, &DialogLayer::relayout);
  slide_->forward();
  relayout();
}

void DialogLayer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ui::color(options_.barrier));
}

void DialogLayer::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (content_ && content_->geometry().contains(event->position().toPoint())) return;
  if (options_.barrierDismissible) finish(std::nullopt);
}

void DialogLayer::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && options_.barrierDismissible) {
    finish(std::nullopt);
    return;
  }
  QWidget::keyPressEvent(event);
}
