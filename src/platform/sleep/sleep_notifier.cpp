/*
 * Subscribes to logind's PrepareForSleep signal and passes each one on as a "sleep" or "woke_up"
 * notification; with the bus not connected it stays silent and isListening returns false.
 */
#include "platform/sleep/sleep_notifier.h"

namespace desktop_sleep {

LogindSleepNotifier::LogindSleepNotifier(QDBusConnection bus, const QString& service, QObject* parent)
    : SleepNotifier(parent), bus_(std::move(bus)) {
  if (!bus_.isConnected()) return;
  listening_ = bus_.connect(service, QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                            QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool)));
}

void LogindSleepNotifier::onPrepareForSleep(bool start) {
  Q_EMIT notification(start ? QStringLiteral("sleep") : QStringLiteral("woke_up"));
}

}  // namespace desktop_sleep
