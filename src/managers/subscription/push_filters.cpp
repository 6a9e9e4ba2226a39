/*
 * Delays and merges pushed events, and decides whether a notification may still play its ding. A
 * push becomes a list entry with its own timer; when that ends, the entry leaves the list and its
 * callback runs. The gate remembers admitted ids until it is cleared.
 */
#include "managers/subscription/push_filters.h"

#include "loggers/app_logger.h"

namespace managers {

void PushDebouncer::push(const QString& key, Json event) {
  push(key, std::function<void()>([this, event = std::move(event)] { deliver_(event); }));
}

void PushDebouncer::push(const QString& key, std::function<void()> deliver) {
  if (!key.isEmpty()) {
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
      if (it->key == key) {
        pending_.erase(it);  // the later repeat goes on, delay counted from it
        break;
      }
    }
  }
  pending_.push_back(Pending{key, std::move(deliver), {}});
  // The timer finds its entry by this address, which std::list keeps valid while other entries
  // come and go.
  Pending* p = &pending_.back();
  p->timer = core::time::singleShot(delay_, this, [this, p] { fire(p); });
}

void PushDebouncer::fire(Pending* p) {
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    if (&*it != p) continue;
    std::function<void()> deliver = std::move(it->deliver);
    core::time::Timer keep = std::move(it->timer);  // the running timer outlives its entry
    // Removed before the callback runs, so the callback may push or clear without touching an
    // entry in use.
    pending_.erase(it);
    deliver();
    return;
  }
}

bool NotificationGate::admit(const QString& id) {
  if (id.isEmpty()) return false;
  if (played_.contains(id)) {
    app_logger::Log::d(QStringLiteral("[ SubscriptionManager ] Skipping ding — already played for notificationId: ") + id);
    return false;
  }
  played_.insert(id);
  app_logger::Log::d(QStringLiteral("[ SubscriptionManager ] Playing ding for notification ID: ") + id);
  return true;
}

QString NotificationGate::voicemailNotificationId(const std::optional<QString>& userId,
                                                  const std::optional<QString>& callerId, qint64 duration,
                                                  qint64 nowMillis) {
  // With user u1, no caller, a duration of 12 and now at 25,000 ms this gives "u1|null|12|2";
  // 29,999 ms still falls in window 2, 30,000 ms in window 3.
  return userId.value_or(QStringLiteral("null")) + u'|' + callerId.value_or(QStringLiteral("null")) + u'|' +
         QString::number(duration) + u'|' + QString::number(nowMillis / 10'000);
}

}  // namespace managers
