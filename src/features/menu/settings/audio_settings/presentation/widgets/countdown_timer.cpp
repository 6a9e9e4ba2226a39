/*
 * Shows the seconds left in a label that a repeating timer rewrites.
 */
#include "features/menu/settings/audio_settings/presentation/widgets/countdown_timer.h"

CountdownTimer::CountdownTimer(int initialSeconds, std::function<void()> onFinished, QWidget* parent)
    : QLabel(parent), remaining_(std::max(0, initialSeconds)), onFinished_(std::move(onFinished)) {
  setObjectName(QStringLiteral("countdownTimer"));
  setTextFormat(Qt::PlainText);
  setText(format(remaining_));
  timer_ = core::time::repeating(std::chrono::seconds(1), this, [this] { tick(); });
}

QString CountdownTimer::format(int seconds) {
  // Only the seconds are padded: 65 gives "1:05".
  return QString::number(seconds / 60) + QStringLiteral(":") + QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void CountdownTimer::tick() {
  if (remaining_ > 0) {
    --remaining_;
    setText(format(remaining_));
    return;
  }
  // Cancelled before the callback, so onFinished runs once. From 2 the ticks show 0:01 and 0:00,
  // and the third ends it.
  timer_.cancel();
  if (onFinished_) onFinished_();
}
