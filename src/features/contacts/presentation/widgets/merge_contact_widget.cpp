/*
 * Draws one field of a merge as two chips and reports which side was tapped. MergeChip paints
 * itself from values fixed at construction, and MergeContactWidget turns the field's flag into
 * which chip is chosen. A tap only calls the action; the row does not change itself, so a new
 * choice shows once the row is built again.
 */
#include "features/contacts/presentation/widgets/merge_contact_widget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "components/icon.h"
#include "components/style.h"
#include "features/contacts/presentation/widgets/review_merge_frame.h"
#include "resources/review_merge_style.h"

namespace contacts {

namespace S = AppReviewMergeStyle;
namespace T = AppReviewMergeText;

MergeChip::MergeChip(const QString& text, Argb ground, bool chosen, QWidget* parent, bool greenWhenChosen)
    : QAbstractButton(parent), ground_(chosen && greenWhenChosen ? S::chosenGround : ground), chosen_(chosen),
      green_(greenWhenChosen) {
  setText(text);
  setCursor(Qt::PointingHandCursor);
  setFont(ui::font(chosen && green_ ? T::chosenChip() : T::chip()));
  setMinimumHeight(S::chipHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize MergeChip::sizeHint() const {
  // Must reserve the same room that paintEvent uses, the check mark plus 6 included. With a
  // padding of 10 and a check of 16, a text 80 wide asks for 100, or 122 when chosen.
  const int w = fontMetrics().horizontalAdvance(text()) + 2 * S::chipPadding + (chosen_ ? S::checkIcon + 6 : 0);
  return {w, S::chipHeight};
}

void MergeChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::color(ground_));
  p.drawRoundedRect(QRectF(rect()), S::chipRadius, S::chipRadius);
  // x is the running left edge: the check mark, if there is one, moves it on before the text is
  // placed.
  int x = S::chipPadding;
  if (chosen_) {
    const int y = (height() - S::checkIcon) / 2;
    p.drawPixmap(QRect(x, y, S::checkIcon, S::checkIcon),
                 ui::icon(QStringLiteral("assets/images/merge_check.svg"), S::checkIcon, S::checkIcon,
                          green_ ? std::optional<Argb>() : std::optional<Argb>(AppColors::black), devicePixelRatioF()));
    x += S::checkIcon + 6;
  }
  p.setPen(ui::color(chosen_ && green_ ? AppColors::white : AppColors::black));
  p.setFont(font());
  // What is left after the check mark and the right padding; a longer text ends in an ellipsis
  // instead of running over the chip's edge.
  const QRect textRect(x, 0, width() - x - S::chipPadding, height());
  p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
             p.fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
}

MergeContactWidget::MergeContactWidget(const QString& label, const std::optional<QString>& newValue,
                                       const std::optional<QString>& existingValue, std::optional<bool> flag,
                                       std::function<void(bool)> action, QWidget* parent)
    : QWidget(parent), label_(label) {
  setObjectName(QStringLiteral("mergeFieldRow"));
  setAccessibleName(label);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(S::sideMargin, S::rowSpacing, S::sideMargin, 0);
  column->setSpacing(S::rowSpacing);
  column->addWidget(ui::styledLabel(label, T::fieldLabel(), this));
  auto* chips = new QHBoxLayout;
  chips->setSpacing(S::chipGap);
  // Left: "-" for empty text, nothing for an absent value; right: "-" for an absent value.
  const QString leftText = newValue ? (newValue->isEmpty() ? QStringLiteral("-") : *newValue) : QString();
  const QString rightText = existingValue ? *existingValue : QStringLiteral("-");
  // An empty flag equals neither true nor false, so an undecided field shows both chips unchosen;
  // a set flag marks exactly one.
  left_ = new MergeChip(leftText, S::newGround, flag == true, this);
  left_->setObjectName(QStringLiteral("mergeLeftChip"));
  right_ = new MergeChip(rightText, S::existingGround, flag == false, this);
  right_->setObjectName(QStringLiteral("mergeRightChip"));
  // The handlers hold their own copies of the action, and a tap on the chip already chosen calls
  // it too.
  connect(left_, &QAbstractButton::clicked, this, [action] { if (action) action(true); });
  connect(right_, &QAbstractButton::clicked, this, [action] { if (action) action(false); });
  // Equal stretch lets the two chips share the row's width.
  chips->addWidget(left_, 1);
  chips->addWidget(right_, 1);
  column->addLayout(chips);
  column->addWidget(reviewMergeDivider(this));
}

}  // namespace contacts
