/*
 * Draws an on/off switch and its labelled settings row. A release inside the switch or the space
 * key goes to tap, which only asks for the opposite value through the callback. Nothing here
 * changes value_ after construction, so the picture stays as it is and the owner has to show the
 * new value itself.
 */
#include "components/app_switch.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "components/style.h"

AppSwitch::AppSwitch(bool value, bool isEnabled, std::function<void(bool)> onChanged, QWidget* parent)
    : QWidget(parent), value_(value), enabled_(isEnabled), onChanged_(std::move(onChanged)) {
  setFixedSize(AppSizes::switchWidth, AppSizes::switchHeight);
  setFocusPolicy(enabled_ ? Qt::StrongFocus : Qt::NoFocus);
  setCursor(enabled_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setAccessibleName(value_ ? QStringLiteral("On") : QStringLiteral("Off"));
}

Argb AppSwitch::trackColor() const {
  if (value_) return enabled_ ? AppColors::purple : AppColors::purpleSoft;
  return enabled_ ? AppColors::switchOff : AppColors::switchOffDisabled;
}

QRect AppSwitch::knobRect() const {
  // The inset is kept from the edge on the knob's side. On a track 52 wide with an inset of 4 and
  // a knob of 24, x is 52 - 4 - 24 = 24 when on and 4 when off.
  const int x = value_ ? width() - AppSizes::switchInset - AppSizes::switchKnob : AppSizes::switchInset;
  return {x, (height() - AppSizes::switchKnob) / 2, AppSizes::switchKnob, AppSizes::switchKnob};
}

void AppSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath track;
  // A radius of 18 on a 32-high track rounds the ends fully.
  const double radius = std::min<double>(AppSizes::switchRadius, height() / 2.0);
  track.addRoundedRect(QRectF(rect()), radius, radius);
  p.fillPath(track, ui::color(trackColor()));
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(knobRect());
}

void AppSwitch::tap() {
  if (!enabled_ || !onChanged_) return;
  // Repeated taps ask for the same value: with value_ true each one passes false.
  onChanged_(!value_);
}

void AppSwitch::mouseReleaseEvent(QMouseEvent* event) {
  // Letting go outside the switch cancels the tap.
  if (rect().contains(event->position().toPoint())) tap();
}

void AppSwitch::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space) {
    tap();
    return;
  }
  // Other keys go to the base class, which leaves them for the parent.
  QWidget::keyPressEvent(event);
}

ToggleItem::ToggleItem(const QString& label, bool value, std::function<void(bool)> onChanged, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, AppSizes::toggleVertical, 0, AppSizes::toggleVertical);
  row->setSpacing(AppSizes::toggleGap);
  auto* text = new QLabel(label, this);
  text->setTextFormat(Qt::PlainText);
  text->setFont(ui::font(AppStyles::toggleLabel()));
  QPalette pal = text->palette();
  pal.setColor(QPalette::WindowText, ui::color(AppColors::ink));
  text->setPalette(pal);
  text->setWordWrap(true);
  row->addWidget(text, 1);
  switch_ = new AppSwitch(value, true, std::move(onChanged), this);
  row->addWidget(switch_);
}
