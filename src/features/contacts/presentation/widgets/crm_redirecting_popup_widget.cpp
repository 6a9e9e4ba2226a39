/*
 * Puts a notice over the window of a given widget and keeps track of its holder in one static
 * pointer. showPopUp() takes down the notice shown, gives a new view to a new holder and records
 * the holder only when the overlay has an entry for it. hidePopUp() undoes this; the close icon
 * calls it too, and it does nothing harmful when no notice is up. The height of the notice follows
 * its width, because the card may need more lines when it is narrow.
 */
#include "features/contacts/presentation/widgets/crm_redirecting_popup_widget.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "components/icon.h"
#include "components/snack_bars.h"
#include "components/style.h"
#include "resources/contact_details_style.h"

namespace contacts {

namespace C = AppCrmEntityStyle;

namespace {

// One pointer for the whole program, made at first use. QPointer turns null by itself when the
// holder is destroyed elsewhere, so holder() gives none then.
QPointer<OverlayWidget>& current() {
  static QPointer<OverlayWidget> holder;
  return holder;
}

}  // namespace

OverlayWidget* CrmRedirectingPopupWidget::holder() { return current().data(); }

void CrmRedirectingPopupWidget::hidePopUp() {
  if (OverlayWidget* h = current()) {
    h->removeOverlayWidget();
    // The close button's click gets here from inside the notice, so the holder is deleted on a
    // later turn, not during the signal.
    h->deleteLater();
  }
  // Cleared at once: the holder still exists until the event loop runs, but no longer counts as
  // shown.
  current() = nullptr;
}

void CrmRedirectingPopupWidget::showPopUp(QWidget* context) {
  hidePopUp();
  // With no context the old notice is gone all the same and no new one follows.
  if (!context) return;
  auto* holder = new OverlayWidget(context->window());
  auto* view = new CrmRedirectingPopupWidget();
  holder->addOverlayWidget(view, context);
  // Without an entry the overlay has not taken the view, which was made without a parent and so is
  // deleted here. The pointer stays null from hidePopUp().
  if (!holder->overlayEntry()) {
    delete view;
    holder->deleteLater();
    return;
  }
  current() = holder;
}

CrmRedirectingPopupWidget::CrmRedirectingPopupWidget(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("crmRedirectingPopup"));
  auto* outer = new QVBoxLayout(this);
  // Half the blur radius is left free below the card for its shadow.
  outer->setContentsMargins(C::noticeInset, C::noticeTop, C::noticeInset, C::noticeShadowBlur / 2);
  card_ = new QWidget(this);
  card_->setObjectName(QStringLiteral("crmRedirectingCard"));
  // Lets a plain QWidget draw the border and rounded ground of its style sheet; the name in the
  // selector keeps that style off the labels and the button inside.
  card_->setAttribute(Qt::WA_StyledBackground);
  card_->setStyleSheet(QStringLiteral("QWidget#crmRedirectingCard { background: %1; border: 1px solid %1; border-radius: %2px; }")
                           .arg(ui::color(C::noticeGround).name())
                           .arg(C::noticeRadius));
  auto* shadow = new QGraphicsDropShadowEffect(card_);
  shadow->setBlurRadius(C::noticeShadowBlur);
  shadow->setOffset(0, 2);
  shadow->setColor(ui::color(C::noticeShadow));
  card_->setGraphicsEffect(shadow);
  outer->addWidget(card_);
  auto* row = new QHBoxLayout(card_);
  row->setContentsMargins(C::noticePadding, C::noticePadding, C::noticePadding, C::noticePadding);
  row->setSpacing(C::noticePadding);
  auto* icon = new QLabel(card_);
  icon->setPixmap(ui::icon(QStringLiteral("assets/images/ic_success.svg"), C::noticeIcon, C::noticeIcon, std::nullopt,
                           devicePixelRatioF()));
  row->addWidget(icon, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  QLabel* title = ui::styledLabel(kTitle, AppCrmEntityText::noticeTitle(), card_);
  title->setObjectName(QStringLiteral("crmRedirectingTitle"));
  texts->addWidget(title);
  QLabel* text = ui::styledLabel(kText, AppCrmEntityText::noticeText(), card_, true);
  text->setObjectName(QStringLiteral("crmRedirectingText"));
  texts->addWidget(text);
  row->addLayout(texts, 1);
  auto* close = new QToolButton(card_);
  close->setObjectName(QStringLiteral("crmRedirectingClose"));
  close->setAutoRaise(true);
  close->setAccessibleName(QStringLiteral("Close"));
  close->setIconSize(QSize(C::noticeIcon, C::noticeIcon));
  close->setIcon(QIcon(ui::icon(QStringLiteral("assets/images/ic_close.svg"), C::noticeIcon, C::noticeIcon, std::nullopt,
                                devicePixelRatioF())));
  connect(close, &QToolButton::clicked, this, [] { hidePopUp(); });
  row->addWidget(close, 0, Qt::AlignTop);
}

// The card is asked for its height at the width between the margins: with 16 on each side, a width
// of 360 asks about 328. The top and bottom margins are added to the answer.
int CrmRedirectingPopupWidget::heightForWidth(int width) const {
  const QMargins m = layout()->contentsMargins();
  const int inner = width - m.left() - m.right();
  return m.top() + m.bottom() + (card_->hasHeightForWidth() ? card_->heightForWidth(inner) : card_->sizeHint().height());
}

// Draws nothing, so that only the card is seen and not the margins around it.
void CrmRedirectingPopupWidget::paintEvent(QPaintEvent*) {}

}  // namespace contacts
