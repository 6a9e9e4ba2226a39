#pragma once
// What the KEYPAD tab's tests share: a call manager for the call button that is
// always registered, and digits typed into the number field as key presses.

#include "features/dial/presentation/blocs/call_button/call_button_bloc.h"

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

namespace kqtest {

class RegisteredCallButtonManager final : public dial::CallButtonCallManager {
 public:
  bool hasUserAgent() const override { return true; }
  bool isRegistered() const override { return true; }
  bool isConnected() const override { return true; }
  void addListener(sip::CallManagerListener*) override {}
  void removeListener(sip::CallManagerListener*) override {}
};

// Each digit pressed and released on the field, as the keyboard sends it.
inline void typeDigits(QWidget* field, const QString& digits) {
  for (QChar c : digits) {
    QKeyEvent down(QEvent::KeyPress, Qt::Key_0 + (c.unicode() - '0'), Qt::NoModifier, QString(c));
    QApplication::sendEvent(field, &down);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_0 + (c.unicode() - '0'), Qt::NoModifier, QString(c));
    QApplication::sendEvent(field, &up);
  }
}

}  // namespace kqtest
