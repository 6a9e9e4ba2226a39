#pragma once
// The desktop screen's state as the platform reports it (asleep, awake, locked,
// unlocked; each change once). The subscription manager reconnects on every
// unlock, and the GraphQL client answers isAppActive from it. The desktop shell
// supplies the platform's source; tests and platforms without one set it by hand.

#include "services/client/access_token_source.h"

#include <QObject>
#include <QString>

namespace managers {

enum class ScreenState { asleep, awake, locked, unlocked };

// "ScreenState.unlocked" and so on.
inline QString toString(ScreenState s) {
  switch (s) {
    case ScreenState::asleep: return QStringLiteral("ScreenState.asleep");
    case ScreenState::awake: return QStringLiteral("ScreenState.awake");
    case ScreenState::locked: return QStringLiteral("ScreenState.locked");
    case ScreenState::unlocked: return QStringLiteral("ScreenState.unlocked");
  }
  return {};
}

class ScreenStateNotifier : public QObject, public services::ScreenStateSource {
  Q_OBJECT
 public:
  using QObject::QObject;
  // Awake until told otherwise; asleep, locked and unlocked are not awake.
  bool isAwake() const override { return !known_ || last_ == ScreenState::awake; }

  // Reports a state; a repeat of the last one is not a change.
  void report(ScreenState s) {
    if (known_ && s == last_) return;
    known_ = true;
    last_ = s;
    Q_EMIT screenStateChanged(s);
  }

 Q_SIGNALS:
  void screenStateChanged(managers::ScreenState state);

 private:
  bool known_ = false;
  ScreenState last_ = ScreenState::awake;
};

}  // namespace managers
