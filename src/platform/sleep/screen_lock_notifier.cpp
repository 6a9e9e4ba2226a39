/*
 * Subscribes to the screen savers' ActiveChanged signals and emits lockChanged when the reported
 * value differs from the last one. Without a bus connection nothing is subscribed and isListening
 * stays false.
 */
#include "platform/sleep/screen_lock_notifier.h"

namespace desktop_sleep {

ScreenLockNotifier::ScreenLockNotifier(QDBusConnection bus, bool anySender, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
  if (!bus_.isConnected()) return;
  struct Source {
    const char* service;
    const char* path;
    const char* interface;
  };
  const Source sources[] = {
      {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
      {"org.freedesktop.ScreenSaver", "/ScreenSaver", "org.freedesktop.ScreenSaver"},
      {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"},
  };
  for (const Source& s : sources) {
    const QString service = anySender ? QString() : QString::fromLatin1(s.service);
    // One successful match is enough to count as listening, so a later failure does not clear an
    // earlier success.
    listening_ |= bus_.connect(service, QString::fromLatin1(s.path), QString::fromLatin1(s.interface),
                               QStringLiteral("ActiveChanged"), this, SLOT(onActiveChanged(bool)));
  }
}

void ScreenLockNotifier::onActiveChanged(bool active) {
  // Desktops that serve both interfaces announce one change twice.
  if (last_ && *last_ == active) return;
  last_ = active;
  Q_EMIT lockChanged(active);
}

}  // namespace desktop_sleep
