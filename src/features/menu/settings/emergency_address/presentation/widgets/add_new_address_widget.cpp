/*
 * Paints the dashed frame and its text by hand, with no child widgets, and runs the given callback
 * when the mouse is released inside the box.
 */
#include "features/menu/settings/emergency_address/presentation/widgets/add_new_address_widget.h"

#include "components/style.h"
#include "resources/settings_style.h"

#include <QMouseEvent>
#include <QPainter>

namespace emergency {

namespace S = EmergencyStyle;

AddNewAddressWidget::AddNewAddressWidget(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)) {
  setObjectName(QStringLiteral("AddNewAddressWidget"));
  setFixedHeight(S::addBoxHeight);
  setCursor(Qt::PointingHandCursor);
}

void AddNewAddressWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(ui::color(S::dashedBorder), S::dashedStroke);
  // Dash pattern lengths are in units of the pen's width.
  pen.setDashPattern({double(S::dashLength) / S::dashedStroke, double(S::dashGap) / S::dashedStroke});
  p.setPen(pen);
  // The stroke is centred on its path, so moving the path in by half the width keeps it whole: a
  // stroke of 3 gives 1.5. Dividing by 2.0 keeps the fraction.
  const double inset = S::dashedStroke / 2.0;
  p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), S::tileRadius, S::tileRadius);
  const AppTextStyle style = S::addText();
  p.setFont(ui::font(style));
  p.setPen(ui::color(style.color));
  p.drawText(rect(), Qt::AlignCenter, QStringLiteral("+ Add New Address"));
}

void AddNewAddressWidget::mouseReleaseEvent(QMouseEvent* e) {
  // Releasing outside the box cancels the tap, and an empty callback is allowed.
  if (rect().contains(e->position().toPoint()) && onTap_) onTap_();
}

}  // namespace emergency
