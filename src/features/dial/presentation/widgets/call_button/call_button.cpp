/*
 * Draws the round-cornered call button and turns a left click on it into an analytics report
 * followed by the caller's action. A CallButtonBloc, fed by a call manager and a connectivity
 * source, decides the colour; its states only trigger a repaint, and paintEvent() reads the
 * current one. The static accessors hold process-wide replacements for the tracker and both
 * sources.
 */
#include "features/dial/presentation/widgets/call_button/call_button.h"

#include "components/icon.h"
#include "components/style.h"
#include "platform/connectivity/connection_manager.h"
#include "segment_events/analytics_service.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace dial {

// The empty string after the switch answers a value outside the enum.
QString toString(CallType type) {
  switch (type) {
    case CallType::Normal: return QStringLiteral("CallType.Normal");
  }
  return {};
}

// Returns a reference to one shared function, so assigning to it changes the reporting of existing
// buttons too. An empty function turns reporting off.
CallButton::Tracker& CallButton::tracker() {
  static Tracker t = [](const QString& event, const QString& pageSource) {
    segment_events::AnalyticsService::getInstance().track(event, pageSource);
  };
  return t;
}

CallButtonCallManager*& CallButton::callManagerOverride() {
  static CallButtonCallManager* m = nullptr;
  return m;
}

sip::ConnectivitySource*& CallButton::connectivityOverride() {
  static sip::ConnectivitySource* c = nullptr;
  return c;
}

CallButton::CallButton(CallType callType, std::function<void()> onPressed, QWidget* parent)
    : QWidget(parent), callType_(callType), onPressed_(std::move(onPressed)) {
  setObjectName(QStringLiteral("CallButton"));
  setAccessibleName(QStringLiteral("Call button"));
  setCursor(Qt::PointingHandCursor);
  setFixedSize(AppDialStyle::callButton + int(2 * AppDialStyle::callButtonMarginSide),
               AppDialStyle::callButton + 2 * AppDialStyle::callButtonMarginVertical);
  // The overrides are read once, here: setting one later affects only buttons built afterwards.
  // Null means the process's own source.
  CallButtonCallManager& manager = callManagerOverride() ? *callManagerOverride() : CallButtonCallManager::process();
  sip::ConnectivitySource* connectivity =
      connectivityOverride() ? connectivityOverride() : &connectivity::ConnectionManager::instance();
  callButtonBloc_ = std::make_unique<CallButtonBloc>(manager, connectivity);
  callButtonBloc_->listen(this, [this](const CallButtonState&) { update(); });
}

// Closes the state holder while the button's members are still whole, before the unique_ptr
// destroys it.
CallButton::~CallButton() { callButtonBloc_->close(); }

// Reports first, so the event is sent before the action runs, and even when no action was given.
void CallButton::press() {
  if (auto& t = tracker()) t(QStringLiteral("Initiate Call"), QStringLiteral("keypad"));
  if (onPressed_) onPressed_();
}

void CallButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The widget is larger than the drawn square by the margins on each side, and clicks on those
  // margins count too.
  const QRectF r(AppDialStyle::callButtonMarginSide, AppDialStyle::callButtonMarginVertical, AppDialStyle::callButton,
                 AppDialStyle::callButton);
  QPainterPath path;
  path.addRoundedRect(r, AppDialStyle::callButtonRadius, AppDialStyle::callButtonRadius);
  const bool enabled = callButtonBloc_->state() == CallButtonState::CallButtonEnabled;
  p.fillPath(path, ui::color(enabled ? AppDialStyle::callButtonEnabled : AppDialStyle::callButtonDisabled));
  if (callType_ == CallType::Normal) {
    const int s = AppDialStyle::callIcon;
    p.drawPixmap(QPointF(r.center().x() - s / 2.0, r.center().y() - s / 2.0),
                 ui::icon(QStringLiteral("assets/images/ic_call_white.svg"), s, s));
  }
}

void CallButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) press();
}

}  // namespace dial
