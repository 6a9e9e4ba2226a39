/*
 * Builds the dialog once, in the constructor, from an Options value it keeps: a top row with the
 * title and close cross, then the message, then the actions if there are some. The dialog does not
 * close itself; the cross just calls onClose, and whoever supplied that must take the dialog away.
 * The rounded background is painted by hand in paintEvent, below the child widgets.
 */
#include "components/app_alert_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "components/icon_tap.h"
#include "components/style.h"

AppAlertDialog::AppAlertDialog(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
  setObjectName(QStringLiteral("AppAlertDialog"));
  auto* col = new QVBoxLayout(this);
  const int pad = AppHomeStyle::alertPadding;
  col->setContentsMargins(pad, pad, pad, pad);
  col->setSpacing(AppHomeStyle::alertGap);
  const Argb ink = AppHomeStyle::alertInk;
  auto* top = new QHBoxLayout;
  top->setContentsMargins(0, 0, 0, 0);
  if (!options_.title.isEmpty()) {
    title_ = ui::styledLabel(options_.title, options_.textStyle.value_or(AppHomeText::alertTitle(ink)), this, true);
    title_->setObjectName(QStringLiteral("title"));
    top->addWidget(title_, 1);
  } else {
    // Takes the title's place so that the cross still sits at the right edge.
    top->addStretch(1);
  }
  close_ = new IconTap(QStringLiteral("assets/images/ic_close.svg"), QSize(AppSizes::closeCrossSize, AppSizes::closeCrossSize),
                       QSize(AppSizes::closeCrossSize, AppSizes::closeCrossSize), ink, this);
  close_->setObjectName(QStringLiteral("close"));
  close_->setAccessibleName(QStringLiteral("Modal cross close button"));
  connect(close_, &QAbstractButton::clicked, this, [this] {
    if (options_.onClose) options_.onClose();
  });
  top->addWidget(close_, 0, Qt::AlignTop);
  col->addLayout(top);
  message_ = ui::styledLabel(options_.message, options_.textStyle.value_or(AppHomeText::alertMessage(ink)), this, true);
  message_->setObjectName(QStringLiteral("message"));
  col->addWidget(message_);
  if (!options_.actions.isEmpty()) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(AppHomeStyle::alertGap);
    for (QWidget* a : options_.actions) {
      // Parenting hands the action widgets to the dialog, which deletes them along with itself.
      a->setParent(this);
      row->addWidget(a);
    }
    row->addStretch(1);
    col->addLayout(row);
  }
}

// title_ stays null when the options hold no title, while message_ is always created.
QString AppAlertDialog::title() const { return title_ ? title_->text() : QString(); }
QString AppAlertDialog::message() const { return message_->text(); }

void AppAlertDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::color(options_.backgroundColor));
  p.drawRoundedRect(QRectF(rect()), AppHomeStyle::alertRadius, AppHomeStyle::alertRadius);
}
