/*
 * Builds the card for a held call, choosing its buttons from the facts of the current call. The
 * choice is made once in the constructor, so a changed call state needs a new card. The buttons
 * run the callbacks they were given, while a click on the card itself runs the tap callback.
 */
#include "features/dial/presentation/widgets/badges/add2call_connecting_hold_badge.h"

#include "components/app_button.h"
#include "components/style.h"
#include "features/dial/presentation/widgets/in_call/in_call_controls.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace dial {

namespace S = AppInCallStyle;

Add2CallConnectingHoldBadge::Add2CallConnectingHoldBadge(const QString& name, const QString& number, Actions actions,
                                                         const CallFacts& current, QWidget* parent)
    : QWidget(parent), tap_(std::move(actions.tap)) {
  setObjectName(QStringLiteral("Add2CallConnectingHoldBadge"));
  // The widget includes the bottom margin, but paintEvent() fills only the card's height, which
  // leaves the margin as a gap below.
  setFixedHeight(S::holdCardHeight + S::cardMarginBottom);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(S::cardMargin + S::cardPadding, 0, S::cardMargin + S::badgeRight, S::cardMarginBottom);
  row->setSpacing(0);
  auto* text = new QVBoxLayout;
  text->setSpacing(2);
  text->addStretch(1);
  auto* header = new ElidedLabel(QStringLiteral("CALL ON HOLD"), AppInCallText::badgeHeader(), Qt::AlignLeft, this);
  header->setObjectName(QStringLiteral("header"));
  text->addWidget(header);
  // A blank name hides its label, and the number's text style is chosen to match.
  const bool named = !name.trimmed().isEmpty();
  auto* nameLabel = new ElidedLabel(name, AppInCallText::badgeName(), Qt::AlignLeft, this);
  nameLabel->setObjectName(QStringLiteral("name"));
  nameLabel->setVisible(named);
  text->addWidget(nameLabel);
  auto* numberLabel = new ElidedLabel(number, AppInCallText::badgeNumber(named), Qt::AlignLeft, this);
  numberLabel->setObjectName(QStringLiteral("number"));
  text->addWidget(numberLabel);
  text->addStretch(1);
  row->addLayout(text, 1);

  const bool confirmed = current.isConfirmed;
  const bool transferring = current.isAttemptingTransfer;
  // Merging and swapping need a confirmed call that is not being transferred, and a callback to
  // run.
  if (confirmed && !transferring && actions.merge) {
    auto* merge = roundedButton(QStringLiteral("assets/images/merge32.svg"), S::accent, actions.merge,
                                QStringLiteral("Merge Call Button"));
    merge->setObjectName(QStringLiteral("Merge Call Button"));
    row->addWidget(merge, 0, Qt::AlignVCenter);
  }
  // Added for a confirmed call even when merge or swap is left out, so the hang-up button then has
  // two gaps before it.
  if (confirmed) row->addSpacing(S::holdGap);
  if (confirmed && !transferring && actions.swap) {
    auto* swap = roundedButton(QStringLiteral("assets/images/swap24.svg"), S::acceptGreen, actions.swap,
                               QStringLiteral("Swap Button"));
    swap->setObjectName(QStringLiteral("Swap Button"));
    row->addWidget(swap, 0, Qt::AlignVCenter);
  }
  row->addSpacing(S::holdGap);
  // The voicemail icon remains only for an unconfirmed inbound call with neither isQueueCall nor
  // isMwb set. The icon alone changes: the button runs actions.hangUp either way.
  const bool hangUpIcon =
      !current.isInbound() || current.isQueueCall || current.isMwb || current.isConfirmed;
  hangUpAsset_ = hangUpIcon ? QStringLiteral("assets/images/ic_callend.svg") : QStringLiteral("assets/images/ic_voicemail.svg");
  auto* hangUp = roundedButton(hangUpAsset_, S::endRed, actions.hangUp, QStringLiteral("Hangup Button"));
  hangUp->setObjectName(QStringLiteral("Hangup Button"));
  row->addWidget(hangUp, 0, Qt::AlignVCenter);
}

void Add2CallConnectingHoldBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  fillRounded(p, QRectF(S::cardMargin, 0, width() - 2 * S::cardMargin, S::holdCardHeight), S::cardRadius, S::card);
}

// Accepting the press makes this widget receive the matching release; QWidget's default would
// ignore it and pass it to the parent.
void Add2CallConnectingHoldBadge::mousePressEvent(QMouseEvent* event) { event->accept(); }

void Add2CallConnectingHoldBadge::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing outside the widget cancels the tap.
  if (tap_ && rect().contains(event->position().toPoint())) tap_();
  QWidget::mouseReleaseEvent(event);
}

}  // namespace dial
