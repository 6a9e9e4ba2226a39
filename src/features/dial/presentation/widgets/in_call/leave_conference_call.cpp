/*
 * Builds the dialog that asks before leaving a conference and puts it on the modal layer. The
 * dialog knows nothing of the ports: it reports the choice through two callbacks, and
 * showLeaveConferenceDialog() supplies them, one closing the modal and hanging up, the other just
 * closing it. Dynamic properties on the widget carry the barrier's behaviour, its colour and the
 * centring to whoever shows it.
 */
#include "features/dial/presentation/widgets/in_call/leave_conference_call.h"

#include "features/dial/presentation/widgets/in_call/in_call_controls.h"

#include "components/icon_tap.h"
#include "components/style.h"
#include "components/widget_view.h"
#include "resources/app_style.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace dial {

namespace S = AppInCallStyle;

namespace {
QPushButton* dialogButton(const QString& text, Argb fill, std::function<void()> action, QWidget* parent) {
  auto* b = filledTextButton(text, fill, AppInCallText::dialogButton(), AppSizes::radiusLarge, 0, std::move(action), parent);
  b->setFixedHeight(S::dialogButtonHeight);
  return b;
}
}  // namespace

LeaveConferenceCallDialog::LeaveConferenceCallDialog(CallPtr call, std::function<void()> onLeave,
                                                     std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent), call_(std::move(call)) {
  setObjectName(QStringLiteral("LeaveConferenceCallDialog"));
  // The modal layer keeps it open when the dark area beside it is tapped.
  setProperty("barrierDismissible", false);
  // Stored as quint32, so a reader of the property has to ask for that same type.
  setProperty("barrierColor", QVariant::fromValue<quint32>(S::dialogBarrier));
  setProperty("centred", true);
  auto* column = new QVBoxLayout(this);
  const int pad = AppSizes::dialogPadding;
  column->setContentsMargins(pad, pad / 2, pad, pad);
  column->setSpacing(S::dialogGap);
  const int cross = AppSizes::closeCrossSize;
  auto* close = new IconTap(QStringLiteral("assets/images/ic_close.svg"), QSize(cross, cross), QSize(cross, cross),
                            AppColors::light, this);
  close->setObjectName(QStringLiteral("close"));
  close->setAccessibleName(QStringLiteral("Close button"));
  // Takes its own copy of onCancel, because the Cancel button below moves the original away.
  connect(close, &QAbstractButton::clicked, this, [onCancel] {
    if (onCancel) onCancel();
  });
  column->addWidget(close, 0, Qt::AlignRight);
  auto* text = ui::styledLabel(QStringLiteral("You can leave this call and the others can remain on the call"),
                               AppInCallText::dialogMessage(), this, true);
  text->setObjectName(QStringLiteral("message"));
  text->setAlignment(Qt::AlignHCenter);
  column->addWidget(text);
  column->addSpacing(S::dialogGap);
  column->addWidget(dialogButton(QStringLiteral("Leave Conference"), S::endRed, std::move(onLeave), this));
  column->addWidget(dialogButton(QStringLiteral("Cancel"), AppColors::dark, std::move(onCancel), this));
}

// Together with hasHeightForWidth() this lets the dialog grow when its message wraps in a narrow
// window.
int LeaveConferenceCallDialog::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

void LeaveConferenceCallDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  fillRounded(p, rect(), S::dialogRadius, S::dialogFill);
}

void showLeaveConferenceDialog(const InCallPorts& ports, const CallPtr& call) {
  // Without a modal layer nothing is asked and the call is not hung up.
  if (!ports.showModal) return;
  // The view is built later, by the modal layer, so the lambdas keep a pointer to the ports and a
  // copy of the call. The ports must outlive the dialog.
  const InCallPorts* p = &ports;
  ports.showModal(ui::viewOf([p, call](QWidget* parent) -> QWidget* {
    auto close = [p] {
      if (p->dismissModal) p->dismissModal();
    };
    return new LeaveConferenceCallDialog(
        call,
        [p, call, close] {
          // The dialog is dismissed before the hang-up is sent, so the call's end does not find it
          // still asking. With a null call the button only closes it.
          close();
          if (call) p->send(bloc::OnHangupCallEvent(call));
        },
        close, parent);
  }));
}

}  // namespace dial
