/*
 * Draws a filled band holding an icon beside a title and a message, and queues such bands for
 * display. present() hands the message queue a factory rather than a widget, so the queue decides
 * when the toast is built. The height follows from the layout at the given width.
 */
#include "widgets/call_failed_toast.h"

#include "components/app_message.h"
#include "components/icon.h"
#include "components/root_host.h"
#include "components/style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace S = AppInCallStyle;

CallFailedToast::CallFailedToast(const QString& message, QWidget* parent) : QWidget(parent), message_(message) {
  setObjectName(QStringLiteral("CallFailedToast"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(S::toastPadding, S::toastPadding, S::toastPadding, S::toastPadding);
  row->setSpacing(S::toastPadding);
  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("warning"));
  icon->setPixmap(ui::icon(QStringLiteral("assets/images/ic_warning.svg"), S::toastIconSize, S::toastIconSize, S::toastIcon));
  row->addWidget(icon, 0, Qt::AlignVCenter);
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  auto* title = ui::styledLabel(QStringLiteral("Call Failed"), AppInCallText::toastTitle(), this);
  title->setObjectName(QStringLiteral("title"));
  column->addWidget(title);
  auto* text = ui::styledLabel(message, AppInCallText::toastMessage(), this, true);
  text->setObjectName(QStringLiteral("message"));
  // Plain text keeps characters such as "<" in a reason from being read as markup.
  text->setTextFormat(Qt::PlainText);
  column->addWidget(text);
  row->addLayout(column, 1);
}

// Asks the layout, so margins, icon and both labels count towards the height.
int CallFailedToast::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

void CallFailedToast::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ui::color(S::toastFill));
}

void CallFailedToast::present(const QString& message) {
  // With no queue the message is dropped silently. The factory captures the text by value, as it
  // may run after this call returns.
  if (auto* queue = AppMessage::queue())
    queue->enqueueBar([message]() -> QWidget* { return new CallFailedToast(message); }, AppTimes::toastDefault);
}
