/*
 * Supplies the pieces of a dial pad: the keypad, an erase key and an empty spacer. EraseKey tells
 * a tap from a long press with a timer started on press, and one press never triggers both
 * callbacks. The spacer and the erase key compute their size the same way, so they can stand in
 * for each other in a layout.
 */
#include "widgets/dial_pad_components.h"

#include "components/icon.h"
#include "components/style.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// The side margin is doubled before truncation, so 7.5 would add 15, not 14.
QSize withMargins(QSize key, int vertical) {
  return QSize(key.width() + int(AppDialStyle::keyMarginSide * 2), key.height() + 2 * vertical);
}

}  // namespace

EraseKey::EraseKey(QSize keySize, std::function<void()> onLongPress, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), onLongPress_(std::move(onLongPress)), onTap_(std::move(onTap)) {
  setObjectName(QStringLiteral("EraseKey"));
  setAccessibleName(QStringLiteral("Erase button"));
  setFixedSize(withMargins(keySize, AppDialStyle::emptyKeyMarginVertical));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
}

void EraseKey::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int w = AppDialStyle::eraseIcon;
  // Keeps a 28 to 20 shape; multiplying first matters in integer arithmetic, since 20 / 28 alone
  // is 0.
  const int h = w * 20 / 28;
  p.drawPixmap((width() - w) / 2, (height() - h) / 2, ui::icon(QStringLiteral("assets/images/ic_back_key.svg"), w, h));
}

void EraseKey::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  down_ = true;
  longPressed_ = false;
  longPress_ = core::time::singleShot(std::chrono::milliseconds(DialPadComponents::kLongPressMs), this, [this] {
    if (!down_) return;
    // Set before the callback runs, so the release that follows is not taken for a tap as well.
    longPressed_ = true;
    if (onLongPress_) onLongPress_();
  });
}

void EraseKey::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !down_) return;
  down_ = false;
  longPress_.cancel();
  // A tap needs a release inside the key before the timer fires; sliding off the key first
  // abandons it.
  if (!longPressed_ && rect().contains(event->position().toPoint()) && onTap_) onTap_();
}

KeypadWidget* DialPadComponents::keypadGen(QSize keySize, KeypadWidget::KeyCallback onKey,
                                           std::shared_ptr<sip::Call> call, QWidget* parent) const {
  return new KeypadWidget(std::move(onKey), keySize, std::move(call), parent);
}

QWidget* DialPadComponents::emptyButton(QSize keySize, QWidget* parent) const {
  auto* space = new QWidget(parent);
  space->setObjectName(QStringLiteral("EmptyKey"));
  space->setFixedSize(withMargins(keySize, AppDialStyle::emptyKeyMarginVertical));
  return space;
}

EraseKey* DialPadComponents::clearButton(QSize keySize, std::function<void()> onLongPress, std::function<void()> onTap,
                                         QWidget* parent) const {
  return new EraseKey(keySize, std::move(onLongPress), std::move(onTap), parent);
}
