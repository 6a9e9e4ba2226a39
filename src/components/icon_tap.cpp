/*
 * A fixed-size button that paints its icon centred and asks ui::icon for the pixmap at each
 * repaint, so a new tint or asset needs only update().
 */
#include "components/icon_tap.h"

#include <QPainter>

#include "components/icon.h"

IconTap::IconTap(QString asset, QSize iconSize, QSize boxSize, std::optional<Argb> tint, QWidget* parent)
    : QAbstractButton(parent), asset_(std::move(asset)), icon_(iconSize), box_(boxSize), tint_(tint) {
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(box_);
}

void IconTap::setTint(std::optional<Argb> tint) {
  tint_ = tint;
  update();
}

void IconTap::setAsset(const QString& asset) {
  asset_ = asset;
  update();
}

void IconTap::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPixmap pm = ui::icon(asset_, icon_.width(), icon_.height(), tint_, devicePixelRatioF());
  // A 16-pixel icon in a 40-pixel box starts at 12.
  const QPoint at((width() - icon_.width()) / 2, (height() - icon_.height()) / 2);
  p.drawPixmap(at, pm);
}
