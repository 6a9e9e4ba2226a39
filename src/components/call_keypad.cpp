/*
 * Builds a scrolling column of header, number field and keypad around one controller that holds
 * the typed text. Field and keypad share that controller, so an on-screen key appends to the text
 * the field works on. The call is moved on to the keypad and the panel keeps no reference of its
 * own.
 */
#include "components/call_keypad.h"

#include "components/app_bars.h"
#include "components/number_input.h"
#include "components/style.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

CallKeypad::CallKeypad(std::shared_ptr<sip::Call> call, QWidget* parent)
    : QWidget(parent), controller_(std::make_unique<InputPhoneNumberController>()) {
  setObjectName(QStringLiteral("CallKeypad"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  outer->addWidget(scroll);
  auto* content = new QWidget(scroll);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new KAppBarClose(QString(), QString(), QStringLiteral("Keypad"), false, content);
  column->addWidget(header);
  auto* phone = new QLabel(content);
  phone->setAccessibleName(QStringLiteral("Phone number"));
  column->addWidget(phone);
  field_ = numberInput(controller_.get(), QStringLiteral("Enter a number"), {}, {}, content);
  column->addWidget(field_);
  column->addSpacing(AppDialStyle::callKeypadGap);
  const QSize key(AppDialStyle::callKeypadKey, AppDialStyle::callKeypadKey);
  // The key callback keeps this plain pointer, so controller_ must not be replaced once the keypad
  // exists.
  InputPhoneNumberController* c = controller_.get();
  // Every key as it comes: its tone (again) and into the field; the long-press
  // flag is not looked at.
  keypad_ = new KeypadWidget(
      [c](const QString& k, bool) {
        dtmf::startTone(k);
        // Appends at the end, wherever the cursor stands: "12" and key 3 give "123".
        c->setText(c->text() + k);
      },
      key, std::move(call), content);
  column->addWidget(keypad_, 0, Qt::AlignHCenter);
  column->addStretch(1);
  scroll->setWidget(content);
  QPointer<CallKeypad> self(this);
  // The zero delay puts the focus request off until the event loop runs, after the constructor has
  // returned and its caller could place and show the panel.
  firstFrame_ = core::time::singleShot(core::time::Millis(0), this, [self] {
    if (self) self->field_->setFocus(Qt::OtherFocusReason);
  });
}

CallKeypad::~CallKeypad() = default;
