/*
 * Shows one modal at a time on a dimming layer that covers its parent. showModal takes over the
 * widget, replaces the previous one and fits the layer to the parent; place() positions the modal
 * then and on each resize.
 */
#include "components/modal_overlay.h"
#include "components/page_covers.h"

#include <QMouseEvent>
#include <QPainter>

#include "components/style.h"
#include "resources/app_style.h"

ModalOverlay::ModalOverlay(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ModalOverlay"));
  QWidget::hide();
  ui::PageCovers::mark(this);
}

void ModalOverlay::showModal(QWidget* modal) {
  // Showing the visible modal again must stop here, as the next lines would hand it to
  // deleteLater().
  if (modal_ == modal && isVisible()) return;
  if (modal_) {
    modal_->hide();
    modal_->deleteLater();
  }
  modal_ = modal;
  if (!modal_) {
    QWidget::hide();
    return;
  }
  modal_->setParent(this);
  modal_->show();
  // The layer gets its size first, because place() works from its width and height.
  if (parentWidget()) setGeometry(parentWidget()->rect());
  place();
  QWidget::show();
  raise();
}

void ModalOverlay::hideModal() {
  if (modal_) {
    modal_->hide();
    modal_->deleteLater();
  }
  modal_ = nullptr;
  QWidget::hide();
}

void ModalOverlay::place() {
  if (!modal_) return;
  const int side = AppSizes::dialogSideMargin;
  const int w = width() - 2 * side;
  const int h = modal_->hasHeightForWidth() ? modal_->heightForWidth(w) : modal_->sizeHint().height();
  if (modal_->property("centred").toBool()) {
    // A modal taller than the layer is cut to its height; one of 300 in a layer of 800 starts at
    // 250.
    const int shown = std::min(h, height());
    modal_->setGeometry(side, (height() - shown) / 2, w, shown);
    return;
  }
  modal_->setGeometry(side, AppHomeStyle::modalTop, w, std::min(h, height() - AppHomeStyle::modalTop));
}

void ModalOverlay::resizeEvent(QResizeEvent*) { place(); }

void ModalOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // A modal may ask for its own barrier colour.
  const QVariant barrier = modal_ ? modal_->property("barrierColor") : QVariant();
  p.fillRect(rect(), ui::color(barrier.isValid() ? barrier.value<quint32>() : AppHomeStyle::modalDim));
}

void ModalOverlay::mousePressEvent(QMouseEvent* e) {
  if (modal_ && modal_->geometry().contains(e->position().toPoint())) return;
  // A modal that must be answered stays when the dark area beside it is tapped.
  if (modal_ && modal_->property("barrierDismissible").isValid() && !modal_->property("barrierDismissible").toBool())
    return;
  // The layer does not hide itself; the callback decides what a tap on the dark area does.
  if (onBarrierTap_) onBarrierTap_();
}
