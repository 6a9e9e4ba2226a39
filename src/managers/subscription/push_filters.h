#pragma once
// Building blocks of the subscription manager: the per-kind debounce of pushed
// events and the set of notification ids already dinged.

#include "core/json.h"
#include "core/time/clock.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <list>
#include <optional>

namespace managers {

// Holds each event for a delay on the time seam; a repeat of the same event (same
// key) within the delay replaces it and starts the delay again. Events with other
// keys are never merged: each goes on, in the order their delays end. An event
// with an empty key is never merged with anything.
class PushDebouncer : public QObject {
 public:
  using Deliver = std::function<void(const Json&)>;
  PushDebouncer(std::chrono::milliseconds delay, Deliver deliver, QObject* parent = nullptr)
      : QObject(parent), delay_(delay), deliver_(std::move(deliver)) {}

  void push(const QString& key, Json event);
  // The same rule for any event: `deliver` runs when the event goes on.
  void push(const QString& key, std::function<void()> deliver);
  // Drops everything held (cancellation of the subscription).
  void clear() { pending_.clear(); }
  int held() const { return static_cast<int>(pending_.size()); }

 private:
  struct Pending {
    QString key;
    std::function<void()> deliver;
    core::time::Timer timer;
  };
  void fire(Pending* p);

  std::chrono::milliseconds delay_;
  Deliver deliver_;
  std::list<Pending> pending_;
};

// The ids of the notifications that already played their ding.
class NotificationGate {
 public:
  // False (and a "Skipping" log line) for an id that played already; true and the
  // "Playing" line for a new one; false with no line for an empty id.
  bool admit(const QString& notificationId);
  void clear() { played_.clear(); }
  int size() const { return static_cast<int>(played_.size()); }

  // userId|callerId|duration|10-second window of now; a missing id reads "null".
  static QString voicemailNotificationId(const std::optional<QString>& userId, const std::optional<QString>& callerId,
                                         qint64 duration, qint64 nowMillis);

 private:
  QSet<QString> played_;
};

}  // namespace managers
