#pragma once
// The desktop's screen lock as the screen saver announces it on the session bus:
// ActiveChanged(bool) of org.freedesktop.ScreenSaver (at /org/freedesktop/ScreenSaver
// and /ScreenSaver) and of org.gnome.ScreenSaver. Active means the lock screen is
// up (locked); inactive means it went away (unlocked).

#include <QDBusConnection>
#include <QObject>
#include <optional>

namespace desktop_sleep {

class ScreenLockNotifier final : public QObject {
  Q_OBJECT
 public:
  // Only the owners of the screen savers' names are listened to; `anySender` accepts
  // any sender (a private test bus).
  explicit ScreenLockNotifier(QDBusConnection bus = QDBusConnection::sessionBus(), bool anySender = false,
                              QObject* parent = nullptr);

  // Whether at least one match on the bus was installed.
  bool isListening() const { return listening_; }

 Q_SIGNALS:
  // Each change once: true when the screen locks, false when it unlocks.
  void lockChanged(bool locked);

 private Q_SLOTS:
  void onActiveChanged(bool active);

 private:
  QDBusConnection bus_;
  bool listening_ = false;
  std::optional<bool> last_;
};

}  // namespace desktop_sleep
