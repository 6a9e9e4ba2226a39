/*
 * Carries a call card up and down its area and keeps its drawn height in step with a state holder.
 * An event filter on the card, the handle and their child widgets turns mouse moves into position
 * events, and a click on the handle sends one too. The state holder answers with states, and
 * follow() either jumps to the new height or animates towards it. Nothing else decides the height:
 * relayout() changes only the width and keeps the current y. Both ways of placing the holder emit
 * placed().
 */
#include "features/dial/presentation/widgets/badges/draggable_floating_action_button.h"

#include "components/icon_tap.h"
#include "components/tween.h"
#include "resources/app_style.h"

#include <QAbstractButton>
#include <QChildEvent>
#include <QMouseEvent>
#include <cmath>

namespace dial {

namespace S = AppInCallStyle;

DraggableFloatingActionButton::DraggableFloatingActionButton(QWidget* card, QWidget* area, QPointF initialOffset,
                                                             QWidget* parent)
    : QWidget(parent), area_(area), bloc_(std::make_unique<DraggableButtonBloc>()) {
  setObjectName(QStringLiteral("DraggableFloatingActionButton"));
  handle_ = new IconTap(QStringLiteral("assets/images/ic_morelines.svg"), QSize(S::handleSize, S::handleSize),
                        QSize(S::handleSize, S::handleSize), std::nullopt, this);
  handle_->setObjectName(QStringLiteral("handle"));
  handle_->setAccessibleName(QStringLiteral("Move call badge"));
  connect(static_cast<IconTap*>(handle_), &QAbstractButton::clicked, this, [this] { onHandle(); });
  watch(handle_);
  // setCard() raises the handle and relayout() moves it, so the handle has to exist before this
  // call.
  setCard(card);
  bloc_->listen(this, [this](const DraggableButtonState& s) { follow(s); });
  bloc_->add(SetInitialPositionEvent{initialOffset});
  // Sets the starting height straight from the state; until here relayout() has only kept the y of
  // a newly made widget.
  moveTo(int(std::lround(bloc_->state().position.y())));
}

DraggableFloatingActionButton::~DraggableFloatingActionButton() = default;

void DraggableFloatingActionButton::setCard(QWidget* card) {
  // Without this return, passing the current card again would hide it and schedule its deletion.
  if (card_ == card) return;
  if (card_) {
    card_->hide();
    // Deletion waits for the event loop, so a swap started by one of the old card's own buttons
    // does not destroy that button while its handler runs.
    card_->deleteLater();
  }
  card_ = card;
  if (card_) {
    card_->setParent(this);
    card_->show();
    watch(card_);
  }
  // A newly parented card lies on top of its siblings and would cover the handle.
  handle_->raise();
  relayout();
}

void DraggableFloatingActionButton::relayout() {
  const int areaWidth = area_ ? area_->width() : (parentWidget() ? parentWidget()->width() : width());
  // The clamp keeps a very narrow area from giving a negative width: with a reserve of 16, an area
  // of 400 gives 384 and one of 10 gives 0.
  const int w = std::max(0, areaWidth - S::badgeSideReserve);
  setGeometry(S::badgeLeft, y(), w, S::badgeHeight);
  if (card_) card_->setGeometry(0, 0, w, S::badgeHeight);
  handle_->move(0, S::handleTop);
  Q_EMIT placed();
}

double DraggableFloatingActionButton::areaHeight() const {
  return area_ ? area_->height() : (parentWidget() ? parentWidget()->height() : 0);
}

bool DraggableFloatingActionButton::isAnimating() const { return snap_ && snap_->isRunning(); }

void DraggableFloatingActionButton::moveTo(int y) {
  move(S::badgeLeft, y);
  Q_EMIT placed();
}

void DraggableFloatingActionButton::follow(const DraggableButtonState& s) {
  const double target = s.position.y();
  // A new state replaces a snap still under way; otherwise the old tween would go on moving the
  // holder against the new target.
  if (snap_) {
    snap_->stop();
    snap_->deleteLater();
    snap_ = nullptr;
  }
  if (!s.snapping) {
    moveTo(int(std::lround(target)));
    return;
  }
  // A downward throw settles with a slight overshoot.
  const QEasingCurve curve = s.lastDelta > 0 ? QEasingCurve::OutBack : QEasingCurve::OutCubic;
  snap_ = new Tween(S::snapMs, curve, this);
  // Starts from the drawn height, so a snap that interrupts another one does not jump. From 100 to
  // 300, a value of 0.5 draws 200, and an overshooting 1.05 draws 310.
  snapFrom_ = y();
  snapTo_ = target;
  connect(snap_, &Tween::valueChanged, this, [this](double v) {
    moveTo(int(std::lround(snapFrom_ + (snapTo_ - snapFrom_) * v)));
  });
  connect(snap_, &Tween::finished, this, [this] { moveTo(int(std::lround(snapTo_))); });
  snap_->forward();
}

// Sends the card to the far end. The event takes a movement, not a place, hence target - y. In an
// area 600 high, a y of 200 goes to the bottom, and one of exactly 300 goes to the top.
void DraggableFloatingActionButton::onHandle() {
  const double h = areaHeight();
  const double y = bloc_->state().position.y();
  const double maxY = DraggableButtonBloc::maxYFor(h);
  const double target = y < h / 2 ? maxY : DraggableButtonBloc::kMinY;
  bloc_->add(UpdateButtonPositionEvent{QPointF(0, target - y), DraggableButtonBloc::kMinY, maxY});
}

// Covers the whole widget tree below o, because a drag may begin on a label or button deep in the
// card. Installing the same filter again does not make it run twice.
void DraggableFloatingActionButton::watch(QObject* o) {
  if (!o) return;
  o->installEventFilter(this);
  for (QObject* child : o->children())
    if (child->isWidgetType()) watch(child);
}

void DraggableFloatingActionButton::childEvent(QChildEvent* event) {
  if (event->added() && event->child()->isWidgetType()) watch(event->child());
  QWidget::childEvent(event);
}

bool DraggableFloatingActionButton::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease) {
    auto* e = static_cast<QMouseEvent*>(event);
    // Type, timestamp and global position together identify one mouse event on its way up through
    // the parents.
    if (seen_.type == int(type) && seen_.timestamp == e->timestamp() && seen_.at == e->globalPosition())
      return QWidget::eventFilter(watched, event);
    seen_ = {int(type), e->timestamp(), e->globalPosition()};
  }
  switch (type) {
    case QEvent::ChildAdded: {
      auto* e = static_cast<QChildEvent*>(event);
      if (e->child()->isWidgetType()) watch(e->child());
      break;
    }
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() != Qt::LeftButton) break;
      pressed_ = true;
      pressAt_ = lastAt_ = e->globalPosition();
      travelled_ = 0;
      break;
    }
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (!pressed_ || !(e->buttons() & Qt::LeftButton)) break;
      // Global positions are needed because the holder moves under the pointer, which would
      // distort local ones.
      const QPointF delta = e->globalPosition() - lastAt_;
      lastAt_ = e->globalPosition();
      // Keeps the farthest distance from the press, so dragging 30 px away and back to 2 px still
      // counts as 30 and not as a click.
      travelled_ = std::max(travelled_, std::abs(e->globalPosition().y() - pressAt_.y()));
      // Only the vertical movement counts.
      if (delta.y() != 0)
        bloc_->add(UpdateButtonPositionEvent{QPointF(0, delta.y()), DraggableButtonBloc::kMinY,
                                             DraggableButtonBloc::maxYFor(areaHeight())});
      break;
    }
    case QEvent::MouseButtonRelease: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() != Qt::LeftButton || !pressed_) break;
      pressed_ = false;
      // Ends the drag where it stands; a plain click never set dragging and leaves the position
      // alone.
      if (bloc_->state().dragging) bloc_->add(SetInitialPositionEvent{bloc_->state().position});
      // A drag that began on a button never presses it.
      if (travelled_ > S::dragSlop) {
        // The button will not see this release, so it has to be raised by hand or it would stay
        // drawn as pressed.
        if (auto* button = qobject_cast<QAbstractButton*>(watched)) button->setDown(false);
        return true;
      }
      break;
    }
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace dial
