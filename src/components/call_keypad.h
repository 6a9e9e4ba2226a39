#pragma once
// The in-call keypad panel: a number field and a keypad bound to the call, so each
// on-screen key plays its tone and goes into the call as a touch tone. Keys typed
// on the computer's keyboard go to the number field only (it holds the focus).

#include "components/input_phone_number_controller.h"
#include "core/time/clock.h"
#include "widgets/keypad_widget.h"

#include <QWidget>
#include <memory>

class NumberInputWidget;

class CallKeypad : public QWidget {
  Q_OBJECT
 public:
  explicit CallKeypad(std::shared_ptr<sip::Call> call, QWidget* parent = nullptr);
  ~CallKeypad() override;

  InputPhoneNumberController& controller() { return *controller_; }
  NumberInputWidget* numberField() const { return field_; }
  KeypadWidget* keypad() const { return keypad_; }

 private:
  std::unique_ptr<InputPhoneNumberController> controller_;
  NumberInputWidget* field_ = nullptr;
  KeypadWidget* keypad_ = nullptr;
  core::time::Timer firstFrame_;
};

