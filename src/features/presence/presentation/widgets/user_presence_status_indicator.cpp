/*
 * Shows the session's status as a coloured dot. The constructor reads the status once and then
 * listens to OwnPresence; each changed signal leads to refresh, which recolours the dot only for a
 * different status.
 */
#include "features/presence/presentation/widgets/user_presence_status_indicator.h"

#include <QtMath>

#include "features/presence/presentation/bloc/own_presence.h"
#include "features/presence/presentation/widgets/status_label.h"
#include "widgets/app_avatar.h"

namespace presence {

UserPresenceStatusIndicator::UserPresenceStatusIndicator(OwnPresence* own, QSizeF size, QMargins margin, QWidget* parent)
    : QWidget(parent), own_(own), margin_(margin) {
  setObjectName(QStringLiteral("userPresenceStatusIndicator"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  shown_ = own_ ? own_->status() : bloc::UserPresenceStatusEnum::NONE;
  dot_ = new IndicatorDot(presenceDotColor(shown_), this);
  // Fractional sizes round up so the dot is not cut: 10.5 wide with side margins of 2 gives 11 + 4
  // = 15. The dot is created first because resizeEvent uses it.
  resize(qCeil(size.width()) + margin.left() + margin.right(), qCeil(size.height()) + margin.top() + margin.bottom());
  if (own_) connect(own_, &OwnPresence::changed, this, [this] { refresh(); });
}

void UserPresenceStatusIndicator::refresh() {
  const auto status = own_ ? own_->status() : bloc::UserPresenceStatusEnum::NONE;
  if (status == shown_) return;
  shown_ = status;
  dot_->setFill(presenceDotColor(status));
}

void UserPresenceStatusIndicator::resizeEvent(QResizeEvent*) { dot_->setGeometry(rect().marginsRemoved(margin_)); }

}  // namespace presence
