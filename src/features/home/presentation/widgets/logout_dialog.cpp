/*
 * Lays out the sign-out question with its buttons and passes the answer to two callbacks. OK runs
 * onConfirm, while Cancel and the close icon both run onCancel; either may be empty. The dialog
 * never closes itself, so the callbacks have to see to that.
 */
#include "features/home/presentation/widgets/logout_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "components/app_button.h"
#include "components/icon_tap.h"
#include "components/style.h"

LogoutDialog::LogoutDialog(std::function<void()> onConfirm, std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("LogoutDialog"));
  auto* col = new QVBoxLayout(this);
  const int pad = AppHomeStyle::alertPadding;
  // The right margin is smaller so that the cross sits nearer the corner. The question adds the
  // difference back below: with a padding of 24 it gets 12 + 12 on the right, equal to its left
  // side.
  col->setContentsMargins(pad, 12, 12, pad);
  col->setSpacing(0);
  close_ = new IconTap(QStringLiteral("assets/images/ic_close.svg"), QSize(AppSizes::closeCrossSize, AppSizes::closeCrossSize),
                       QSize(AppSizes::closeCrossSize, AppSizes::closeCrossSize), AppColors::light, this);
  close_->setObjectName(QStringLiteral("close"));
  close_->setAccessibleName(QStringLiteral("Close"));
  connect(close_, &QAbstractButton::clicked, this, [onCancel] {
    if (onCancel) onCancel();
  });
  col->addWidget(close_, 0, Qt::AlignRight);
  auto* text = new QLabel(kQuestion, this);
  text->setObjectName(QStringLiteral("question"));
  text->setWordWrap(true);
  text->setFont(ui::font(AppHomeText::logoutText()));
  QPalette pal = text->palette();
  pal.setColor(QPalette::WindowText, ui::color(AppColors::light));
  text->setPalette(pal);
  text->setContentsMargins(0, 0, pad - 12, 0);
  col->addWidget(text);
  col->addSpacing(AppHomeStyle::logoutGap);
  auto* row = new QHBoxLayout;
  row->setSpacing(AppHomeStyle::logoutGap);
  ok_ = AppButton::primaryRed([onConfirm] {
    if (onConfirm) onConfirm();
  }, QStringLiteral("OK"));
  ok_->setParent(this);
  cancel_ = AppButton::secondaryDark([onCancel] {
    if (onCancel) onCancel();
  }, QStringLiteral("Cancel"));
  cancel_->setParent(this);
  row->addWidget(ok_);
  row->addWidget(cancel_);
  row->addStretch(1);
  col->addLayout(row);
}

// Only the rounded shape is painted, so the area outside its corners is left to whatever lies
// behind.
void LogoutDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::color(AppHomeStyle::logoutFill));
  p.drawRoundedRect(QRectF(rect()), AppHomeStyle::logoutRadius, AppHomeStyle::logoutRadius);
}
