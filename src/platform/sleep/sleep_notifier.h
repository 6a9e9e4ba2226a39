#pragma once
// The desktop's sleep and wake notifications as texts: "sleep" before the machine
// sleeps, "woke_up" after it wakes, "terminate_app" when the session ends.

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace desktop_sleep {

class SleepNotifier : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~SleepNotifier() override = default;

 Q_SIGNALS:
  void notification(const QString& text);
};

// logind's PrepareForSleep(bool) on the given bus: true → "sleep", false → "woke_up".
// Only the owner of `service` is listened to (an empty service accepts any sender,
// for a private test bus).
class LogindSleepNotifier final : public SleepNotifier {
  Q_OBJECT
 public:
  static constexpr const char* kService = "org.freedesktop.login1";
  static constexpr const char* kPath = "/org/freedesktop/login1";
  static constexpr const char* kInterface = "org.freedesktop.login1.Manager";

  explicit LogindSleepNotifier(QDBusConnection bus = QDBusConnection::systemBus(),
                               const QString& service = QString::fromLatin1(kService), QObject* parent = nullptr);

  // Whether the match on the bus was installed.
  bool isListening() const { return listening_; }

 private Q_SLOTS:
  void onPrepareForSleep(bool start);

 private:
  QDBusConnection bus_;
  bool listening_ = false;
};

}  // namespace desktop_sleep
