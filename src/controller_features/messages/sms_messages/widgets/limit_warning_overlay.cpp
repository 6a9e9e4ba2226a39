/*
 * Builds and paints a warning card whose only action is its close icon. The constructor lays out
 * the icons and texts, and paintEvent() draws the white card and its shadow beneath them. Both
 * work from the same style sizes, so the layout margins and the painted card have to be changed
 * together. The widget does not hide itself; closing is left to the callback.
 */
#include "controller_features/messages/sms_messages/widgets/limit_warning_overlay.h"

#include "components/icon.h"
#include "components/icon_tap.h"
#include "components/style.h"
#include "resources/sms_conversation_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace messages {

namespace S = AppSmsConversationStyle;

LimitWarningOverlay::LimitWarningOverlay(std::function<void()> onClose, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("LimitWarningOverlay"));
  auto* row = new QHBoxLayout(this);
  // The card is painted inset by warningSide and warningTopGap, so these are added to the padding
  // to keep the content inside it.
  row->setContentsMargins(S::warningSide + S::warningPadding, S::warningTopGap + S::warningPadding,
                          S::warningSide + S::warningPadding, S::warningPadding + S::warningShadow);
  row->setSpacing(S::warningPadding);
  auto* alert = new QLabel(this);
  alert->setPixmap(ui::icon(QString::fromLatin1(S::alertIconPath), S::alertIcon, S::alertIcon, S::warningAmber,
                            devicePixelRatioF()));
  row->addWidget(alert, 0, Qt::AlignTop);
  auto* col = new QVBoxLayout();
  col->setSpacing(2);
  col->addWidget(ui::styledLabel(QStringLiteral("Warning"), S::warningTitle(), this));
  auto* text = ui::styledLabel(QStringLiteral("You have exceeded 160 character limit"), S::warningText(), this, true);
  col->addWidget(text);
  row->addLayout(col, 1);
  close_ = new IconTap(QStringLiteral("assets/images/ic_close.svg"), QSize(S::alertIcon, S::alertIcon),
                       QSize(S::alertIcon, S::alertIcon), std::nullopt, this);
  close_->setObjectName(QStringLiteral("warningClose"));
  close_->setAccessibleName(QStringLiteral("Close warning"));
  connect(close_, &IconTap::clicked, this, [onClose] {
    if (onClose) onClose();
  });
  row->addWidget(close_, 0, Qt::AlignTop);
}

void LimitWarningOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF card = QRectF(rect()).adjusted(S::warningSide, S::warningTopGap, -S::warningSide, -S::warningShadow);
  // The shadow is a stack of faint rectangles: a warningShadow of 3 draws offsets 3, 2 and 1, so
  // the row just below the card gets three layers and the lowest row one.
  for (int i = S::warningShadow; i > 0; --i) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 10));
    p.drawRoundedRect(card.translated(0, i), S::warningRadius, S::warningRadius);
  }
  p.setPen(QPen(ui::color(AppColors::white), 1));
  p.setBrush(ui::color(AppColors::white));
  p.drawRoundedRect(card, S::warningRadius, S::warningRadius);
}

}  // namespace messages
