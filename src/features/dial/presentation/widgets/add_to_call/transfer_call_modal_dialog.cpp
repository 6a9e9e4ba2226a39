/*
 * Builds the dialog that asks how to transfer a call and hands the answer to the ports.
 * transferCallDialog() packs the data and the ports into a view, whose builder function creates
 * the widget for a given parent. Blind and attended run the same sequence of optional report,
 * transfer and dismissal, while cancel only dismisses. The ports are held as a raw pointer and
 * used at click time, so they must outlive the dialog.
 */
#include "features/dial/presentation/widgets/add_to_call/transfer_call_modal_dialog.h"

#include "components/app_button.h"
#include "components/icon_tap.h"
#include "components/style.h"
#include "resources/add_to_call_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace dial {

namespace S = AddToCallStyle;

namespace {
// Reads a field without throwing: a value that is no object, a missing key and a non-string such
// as null all give an empty string.
QString textAt(const Json& j, const char* key) {
  if (!j.is_object()) return {};
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return {};
  return QString::fromStdString(it->get<std::string>());
}
}  // namespace

QString transferPageSource(const TransferCallDialogData& data) {
  // The keypad takes precedence, so data with both fromKeypad and searched set still gives
  // "externalTab".
  if (data.fromKeypad) return QStringLiteral("externalTab");
  return data.searched ? QStringLiteral("colleaguesTabSearch") : QStringLiteral("colleaguesTab");
}

QString transferDestinationText(const Json& participant) {
  // Trimming removes the joining blank when a part is missing: "Ann" with no last name gives
  // "Ann". With both missing, the lone blank becomes empty and the number is used.
  const QString name = (textAt(participant, "firstName") + u' ' + textAt(participant, "lastName")).trimmed();
  return name.isEmpty() ? textAt(participant, "formattedPhoneNumber") : name;
}

TransferCallModalDialog::TransferCallModalDialog(TransferCallDialogData data, AddOrTransferPorts* ports, QWidget* parent)
    : QWidget(parent), data_(std::move(data)), ports_(ports) {
  setObjectName(QStringLiteral("TransferCallModalDialog"));
  // Leaves the corners outside the rounded fill of paintEvent() transparent.
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedWidth(S::dialogWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(S::dialogPadding, S::dialogPadding, S::dialogPadding, S::dialogPadding);
  column->setSpacing(S::dialogGap);

  auto* top = new QHBoxLayout;
  top->addStretch(1);
  auto* close = new IconTap(QStringLiteral("assets/images/ic_close.svg"), QSize(S::closeIcon, S::closeIcon),
                            QSize(S::closeIcon, S::closeIcon), S::dialogInk, this);
  close->setAccessibleName(QStringLiteral("Close button"));
  connect(close, &QAbstractButton::clicked, this, [this] { cancel(); });
  top->addWidget(close);
  column->addLayout(top);

  question_ = ui::styledLabel(QStringLiteral("How would you like to transfer this call to ") +
                                  transferDestinationText(data_.participant),
                              AddToCallText::question(), this, true);
  // The question contains a contact's name, which must not be interpreted as markup.
  question_->setTextFormat(Qt::PlainText);
  question_->setAlignment(Qt::AlignHCenter);
  column->addWidget(question_);

  auto* blindButton = AppButton::primary([this] { blind(); }, QStringLiteral("Blind transfer"));
  auto* attendedButton = AppButton::primary([this] { attended(); }, QStringLiteral("Attended transfer"));
  auto* cancelButton = AppButton::secondaryDark([this] { cancel(); }, QStringLiteral("Cancel"));
  blindButton->setAccessibleName(QStringLiteral("Blind transfer"));
  attendedButton->setAccessibleName(QStringLiteral("Attended transfer"));
  cancelButton->setAccessibleName(QStringLiteral("Cancel"));
  for (AppButton* b : {blindButton, attendedButton, cancelButton}) {
    b->setParent(this);
    column->addWidget(b);
  }
}

void TransferCallModalDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::color(S::dialogFill));
  p.drawRoundedRect(rect(), S::dialogRadius, S::dialogRadius);
}

void TransferCallModalDialog::report() {
  // Tracking is opt-in through the data's reported flag; both transfer kinds send the same event.
  if (!data_.reported || !ports_ || !ports_->track) return;
  ports_->track(QStringLiteral("Initiate Transfer Call"), transferPageSource(data_));
}

void TransferCallModalDialog::blind() {
  report();
  if (ports_ && ports_->blindTransfer) ports_->blindTransfer(data_.call, data_.participant);
  // Dismissal comes last, so data_ is no longer needed if it destroys the dialog.
  if (ports_ && ports_->dismissModal) ports_->dismissModal();
}

void TransferCallModalDialog::attended() {
  report();
  if (ports_ && ports_->attendedTransfer) ports_->attendedTransfer(data_.call, data_.participant);
  if (ports_ && ports_->dismissModal) ports_->dismissModal();
}

void TransferCallModalDialog::cancel() {
  if (ports_ && ports_->dismissModal) ports_->dismissModal();
}

// The base is initialised before the data member, so the lambda has copied d by the time d is
// moved. Each widget built then gets its own copy of the data.
TransferCallDialogView::TransferCallDialogView(TransferCallDialogData d, AddOrTransferPorts* ports)
    : ui::WidgetView([d, ports](QWidget* parent) -> QWidget* { return new TransferCallModalDialog(d, ports, parent); }),
      data(std::move(d)) {}

core::navigation::ViewRef transferCallDialog(TransferCallDialogData data, AddOrTransferPorts* ports) {
  return std::make_shared<const TransferCallDialogView>(std::move(data), ports);
}

}  // namespace dial
