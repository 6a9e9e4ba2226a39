#pragma once
// Whether the desktop sleeps, as the desktop sleep tracker reports it. The token
// manager holds refreshes and saves back while it does.

#include <QObject>

namespace managers {

class SleepSource : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual bool isSleeping() const = 0;

 Q_SIGNALS:
  // Sent after the state changed, and only on a change.
  void sleepingChanged(bool sleeping);
};

// A source the tests (and the program until the tracker exists) drive by hand.
class ManualSleepSource final : public SleepSource {
  Q_OBJECT
 public:
  using SleepSource::SleepSource;
  bool isSleeping() const override { return sleeping_; }
  void setSleeping(bool s) {
    if (s == sleeping_) return;
    sleeping_ = s;
    Q_EMIT sleepingChanged(s);
  }

 private:
  bool sleeping_ = false;
};

}  // namespace managers
