/*
 * Shows how many messages are selected beside one button that either copies or deletes them. The
 * controller holds both the selection and the mode; render() copies them into the label and icon,
 * and the click handler reads the mode again to choose the task. Nothing here listens for
 * controller changes, so the owner must call render() after each one.
 */
#include "controller_features/messages/sms_messages/widgets/message_selection_widget.h"

#include "components/icon_tap.h"
#include "components/style.h"
#include "controller_features/messages/sms_messages/sms_messages_controller.h"
#include "core/coro/lifetime.h"
#include "resources/sms_conversation_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace messages {

namespace S = AppSmsConversationStyle;

MessageSelectionWidget::MessageSelectionWidget(SmsMessagesController* controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
  setObjectName(QStringLiteral("MessageSelectionWidget"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(S::barPaddingX, S::barPaddingY, S::barPaddingX, S::barPaddingY);
  count_ = ui::styledLabel(QString(), S::barText(), this);
  row->addWidget(count_, 1);
  action_ = new IconTap(QStringLiteral("assets/images/msg_copy.svg"), QSize(S::inputIcon, S::inputIcon),
                        QSize(S::barIconBox, S::barIconBox), std::nullopt, this);
  action_->setObjectName(QStringLiteral("selectionAction"));
  connect(action_, &IconTap::clicked, this, [this] {
    if (!controller_) return;
    if (controller_->isCopyMode) {
      core::spawn(controller_->handleMsgCopy(), "MessageSelectionWidget::copy");
    } else {
      core::spawn(controller_->handleMsgDelete(), "MessageSelectionWidget::delete");
    }
  });
  row->addWidget(action_);
  // Fills the label, which was created empty, and matches the icon to the current mode.
  render();
}

QString MessageSelectionWidget::text() const { return count_->text(); }

// With the controller gone the last text and icon stay. Three selected messages give "3 selected".
void MessageSelectionWidget::render() {
  if (!controller_) return;
  count_->setText(QString::number(controller_->selectedMessages.size()) + QStringLiteral(" selected"));
  const bool copy = controller_->isCopyMode;
  action_->setAsset(copy ? QStringLiteral("assets/images/msg_copy.svg") : QStringLiteral("assets/images/msg_delete.svg"));
  action_->setAccessibleName(copy ? QStringLiteral("Copy messages") : QStringLiteral("Delete messages"));
}

void MessageSelectionWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ui::color(S::barFill));
  // The one-pixel top line goes on after the fill, which would otherwise cover it.
  p.fillRect(QRect(0, 0, width(), 1), ui::color(S::inputLine));
}

}  // namespace messages
