#pragma once
// The keypad's call button: green while a call can go out now, grey otherwise.
// The colour is only a hint; a press always reports "Initiate Call" and runs the
// button's action.

#include "features/dial/presentation/blocs/call_button/call_button_bloc.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

namespace dial {

enum class CallType { Normal };
QString toString(CallType type);  // "CallType.Normal"

class CallButton : public QWidget {
  Q_OBJECT
 public:
  // How a press is reported (analytics); tests replace it.
  using Tracker = std::function<void(const QString& event, const QString& pageSource)>;
  static Tracker& tracker();
  // Where a new button's state holder looks (tests replace them).
  static CallButtonCallManager*& callManagerOverride();
  static sip::ConnectivitySource*& connectivityOverride();

  CallButton(CallType callType, std::function<void()> onPressed, QWidget* parent = nullptr);
  ~CallButton() override;

  CallButtonBloc& bloc() const { return *callButtonBloc_; }
  void press();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  CallType callType_;
  std::function<void()> onPressed_;
  std::unique_ptr<CallButtonBloc> callButtonBloc_;
};

}  // namespace dial
