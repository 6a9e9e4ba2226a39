/*
 * Builds the two compact call cards on a shared base, which lays out three lines of text, paints
 * the rounded background and turns a release on the card into its tap action. The base constructor
 * runs first and leaves an empty button row, which the inbound and outbound constructors then
 * fill. Texts, icons and buttons are settled at construction, so a call whose facts change needs a
 * new card. What a button does comes in as a callback.
 */
#include "features/dial/presentation/widgets/badges/call_badges.h"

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

CallBadgeCard::CallBadgeCard(const QString& header, const QString& name, const QString& number,
                             std::function<void()> tap, int contentLeft, QWidget* parent)
    : QWidget(parent), tap_(std::move(tap)) {
  setFixedHeight(S::badgeHeight);
  setCursor(Qt::PointingHandCursor);
  // A name of nothing but spaces counts as missing, and the number line then takes its other
  // style: "  " gives "Unknown Caller" with numberBold_ true, while " Ann " gives "Ann" with it
  // false.
  const QString trimmed = name.trimmed();
  shownName_ = trimmed.isEmpty() ? QStringLiteral("Unknown Caller") : trimmed;
  numberBold_ = trimmed.isEmpty();
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(contentLeft, 0, S::badgeRight, 0);
  row->setSpacing(0);
  auto* text = new QVBoxLayout;
  text->setSpacing(2);
  text->addStretch(1);
  auto* h = new ElidedLabel(header, AppInCallText::badgeHeader(), Qt::AlignLeft, this);
  h->setObjectName(QStringLiteral("header"));
  text->addWidget(h);
  auto* n = new ElidedLabel(shownName_, AppInCallText::badgeName(), Qt::AlignLeft, this);
  n->setObjectName(QStringLiteral("name"));
  text->addWidget(n);
  auto* num = new ElidedLabel(number, AppInCallText::badgeNumber(!numberBold_), Qt::AlignLeft, this);
  num->setObjectName(QStringLiteral("number"));
  text->addWidget(num);
  text->addStretch(1);
  row->addLayout(text, 1);
  buttons_ = new QHBoxLayout;
  buttons_->setSpacing(S::badgeButtonGap);
  row->addLayout(buttons_);
}

void CallBadgeCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  fillRounded(p, rect(), S::badgeRadius, S::badgeFill);
}

// Qt offers an ignored press to the parent widgets as well; accepting it ends it at the card.
void CallBadgeCard::mousePressEvent(QMouseEvent* event) { event->accept(); }

void CallBadgeCard::mouseReleaseEvent(QMouseEvent* event) {
  // Sliding off the card before letting go cancels the tap. In the draggable holder, the release
  // that ends a longer drag is filtered out before it gets here.
  if (tap_ && rect().contains(event->position().toPoint())) tap_();
  QWidget::mouseReleaseEvent(event);
}

namespace {
AppButton* badgeButton(const QString& asset, Argb color, std::function<void()> action, const QString& label, int size) {
  auto* b = roundedButton(asset, color, std::move(action), label);
  b->setObjectName(label);
  b->setFixedSize(size, size);
  return b;
}
}  // namespace

InboundCallBadge::InboundCallBadge(const QString& name, const QString& number, Actions actions,
                                   const CallFacts& current, bool twoCalls, QWidget* parent)
    : CallBadgeCard(QStringLiteral("INBOUND DIRECT CALL"), name, number, std::move(actions.tap), S::inboundContentLeft,
                    parent) {
  setObjectName(QStringLiteral("InboundCallBadge"));
  // Two calls add the Merge button, so the buttons shrink. The product is cut to a whole pixel: a
  // size of 48 and a factor of 0.7 would give 33, not 33.6.
  buttonSize_ = twoCalls ? int(AppSizes::roundedButtonSize * S::badgeShrink) : AppSizes::roundedButtonSize;
  if (twoCalls)
    buttons_->addWidget(badgeButton(QStringLiteral("assets/images/merge32.svg"), S::accent, std::move(actions.merge),
                                    QStringLiteral("Merge Button"), buttonSize_));
  if (!current.isConfirmed)
    buttons_->addWidget(badgeButton(QStringLiteral("assets/images/ic_call34.svg"), S::acceptGreen,
                                    std::move(actions.accept), QStringLiteral("Accept Button"), buttonSize_));
  // Only the icon depends on these facts; the decline action is the same either way. An
  // unconfirmed call that is neither a queue call nor isMwb gets the voicemail icon.
  const bool hangUpIcon = current.isQueueCall || current.isMwb || current.isConfirmed;
  declineAsset_ = hangUpIcon ? QStringLiteral("assets/images/ic_callend.svg") : QStringLiteral("assets/images/ic_voicemail.svg");
  buttons_->addWidget(
      badgeButton(declineAsset_, S::endRed, std::move(actions.decline), QStringLiteral("Decline Button"), buttonSize_));
}

OutboundCallBadge::OutboundCallBadge(const QString& name, const QString& number, std::function<void()> hangUp,
                                     std::function<void()> tap, QWidget* parent)
    : CallBadgeCard(QStringLiteral("OUTGOING CALL"), name, number, std::move(tap), 0, parent) {
  setObjectName(QStringLiteral("OutboundCallBadge"));
  // Replaces the margins set by the base constructor, which was given 0 for the left one.
  layout()->setContentsMargins(S::outboundContentGap, 0, S::badgeRight, 0);
  buttons_->addWidget(badgeButton(QStringLiteral("assets/images/ic_callend.svg"), S::endRed, std::move(hangUp),
                                  QStringLiteral("Hangup Button"), AppSizes::roundedButtonSize));
}

}  // namespace dial
