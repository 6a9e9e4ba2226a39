/*
 * Builds a still, blurred cover for a widget, measured and drawn once in the constructor, so it
 * does not follow later resizes or repaints of what lies below.
 */
#include "components/blur_layer.h"

#include "components/app_button_loader.h"
#include "components/scroll_page.h"

#include <QGraphicsBlurEffect>
#include <QLabel>

BlurLayer::BlurLayer(QWidget* over, double sigma) : QWidget(over) {
  setObjectName(QStringLiteral("blurLayer"));
  setGeometry(over->rect());
  auto* picture = new QLabel(this);
  picture->setGeometry(rect());
  // The layer is already a child of the widget but not yet shown, so it does not appear in its own
  // picture.
  picture->setPixmap(over->grab());
  auto* blur = new QGraphicsBlurEffect(picture);
  blur->setBlurRadius(sigma * 3);  // about three sigmas hold the Gaussian's weight
  blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
  picture->setGraphicsEffect(blur);
  auto* spinner = new LoaderSpinner(this);
  const QSize s = spinner->sizeHint();
  spinner->setGeometry((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
  setFocusPolicy(Qt::StrongFocus);
}
