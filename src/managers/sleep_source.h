#pragma once
// Whether the desktop sleeps, as the desktop sleep tracker reports it. The token
// manager holds refreshes and saves back while it does.

#include <QObject>

#include "core/lifecycle/desktop_lifecycle.h"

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

// The desktop sleep tracker seen as a source: a change of its state is a change here.
class TrackerSleepSource final : public SleepSource {
  Q_OBJECT
 public:
  explicit TrackerSleepSource(core::lifecycle::SleepStateSource& tracker, QObject* parent = nullptr)
      : SleepSource(parent), tracker_(tracker) {
    id_ = tracker_.addEventListener([this](core::lifecycle::DesktopLifecycleState s) {
      const bool sleeping = s == core::lifecycle::DesktopLifecycleState::sleep;
      if (sleeping == last_) return;
      last_ = sleeping;
      Q_EMIT sleepingChanged(sleeping);
    });
    last_ = isSleeping();
  }
  ~TrackerSleepSource() override { tracker_.removeEventListener(id_); }
  bool isSleeping() const override {
    return tracker_.currentDesktopState() == core::lifecycle::DesktopLifecycleState::sleep;
  }

 private:
  core::lifecycle::SleepStateSource& tracker_;
  core::lifecycle::SleepStateSource::ListenerId id_ = 0;
  bool last_ = false;
};

}  // namespace managers
