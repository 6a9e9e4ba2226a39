#pragma once
// Asked before the user leaves a conference: the others can stay on the call.

#include "features/dial/presentation/widgets/in_call/in_call_ports.h"

#include <QWidget>
#include <functional>

namespace dial {

class LeaveConferenceCallDialog : public QWidget {
  Q_OBJECT
 public:
  LeaveConferenceCallDialog(CallPtr call, std::function<void()> onLeave, std::function<void()> onCancel,
                            QWidget* parent = nullptr);
  const CallPtr& call() const { return call_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  CallPtr call_;
};

// Shows the dialog on the application's modal layer (a tap beside it does not close
// it): "Leave Conference" closes it and hangs the call up, "Cancel" and the cross close it.
void showLeaveConferenceDialog(const InCallPorts& ports, const CallPtr& call);

}  // namespace dial
