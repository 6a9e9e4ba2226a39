#pragma once
// The transfer choice: blind, attended or cancel, once the transfer sheet has named
// the destination. Shown through the application holder's modal layer; the view it
// is shown with carries the dialog's data, so the modal itself says what it is about.

#include "components/widget_view.h"
#include "features/dial/presentation/widgets/add_to_call/add_or_transfer_ports.h"

#include <QWidget>

class QLabel;

namespace dial {

struct TransferCallDialogData {
  CallPtr call;
  Json participant = Json::object();  // as Participant.makeCallParticipant makes it
  bool searched = false;              // the colleague list was being searched
  bool reported = false;              // the choice goes to analytics
  bool fromKeypad = false;            // opened from the KEYPAD tab
};

// "Initiate Transfer Call"'s page source: "externalTab", "colleaguesTabSearch" or
// "colleaguesTab".
QString transferPageSource(const TransferCallDialogData& data);
// The destination as the question names it: the names joined and trimmed, else the
// formatted number.
QString transferDestinationText(const Json& participant);

class TransferCallModalDialog : public QWidget {
  Q_OBJECT
 public:
  TransferCallModalDialog(TransferCallDialogData data, AddOrTransferPorts* ports, QWidget* parent = nullptr);

  const TransferCallDialogData& data() const { return data_; }
  QLabel* question() const { return question_; }

  void blind();
  void attended();
  void cancel();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void report();

  TransferCallDialogData data_;
  AddOrTransferPorts* ports_;
  QLabel* question_ = nullptr;
};

// The view AppShowModalEvent carries: the dialog's data and the widget it builds.
struct TransferCallDialogView : ui::WidgetView {
  TransferCallDialogView(TransferCallDialogData d, AddOrTransferPorts* ports);
  TransferCallDialogData data;
};
// The event's view for the data (the ports outlive it: the program's, or a test's).
core::navigation::ViewRef transferCallDialog(TransferCallDialogData data, AddOrTransferPorts* ports);

}  // namespace dial
