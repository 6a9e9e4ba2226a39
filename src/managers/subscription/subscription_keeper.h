#pragma once
// Keeps one kind of pushed feed alive: opens its subscription, passes its events
// on, and when the subscription ends (socket closed, lost, refused) or cannot be
// set up (no user id yet, a failing service) opens it again after the system's
// randomised back-off (2 to 30 s, the SIP transport's rule) on the time seam, as
// long as the owner says reconnecting makes sense (signed in and online). A
// stopped keeper opens nothing; a paused one delivers nothing and reopens nothing
// until it is started again.

#include "core/coro/lifetime.h"
#include "core/time/clock.h"
#include "graphql/client.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <memory>

namespace managers {

class SubscriptionKeeper : public QObject {
  Q_OBJECT
 public:
  using Factory = std::function<std::unique_ptr<graphql::ClientSubscription>()>;
  // Set-ups that must wait first (for the user id, say); a throw is a failed set-up.
  using AsyncFactory = std::function<QCoro::Task<std::unique_ptr<graphql::ClientSubscription>>()>;
  using Allowed = std::function<bool()>;

  SubscriptionKeeper(QString kind, Factory factory, Allowed allowed, QObject* parent = nullptr);
  SubscriptionKeeper(QString kind, AsyncFactory factory, Allowed allowed, QObject* parent = nullptr);
  ~SubscriptionKeeper() override;

  // Cancels what runs and opens a new subscription; completes once the set-up has
  // finished (opened, or failed and a retry planned). Never throws.
  QCoro::Task<> restart();
  // The same, not awaited.
  void start();
  void stop();   // cancels; nothing reopens until start()
  void pause();  // keeps the subscription but delivers nothing; nothing reopens until start()
  bool running() const { return sub_ != nullptr; }
  bool paused() const { return paused_; }
  bool retryScheduled() const { return retry_.isActive(); }
  int attempts() const { return attempts_; }
  // The draw in [0, 1) behind the back-off.
  void setRandomSource(std::function<double()> random) { random_ = std::move(random); }
  const QString& kind() const { return kind_; }

 Q_SIGNALS:
  void eventReceived(const graphql::Answer& answer);
  void errorReceived(const graphql::OperationError& error);
  // The set-up failed (its text); a retry follows when allowed.
  void setupFailed(const QString& message);

 private:
  QCoro::Task<> open();
  void onEnded();
  void dropSubscription();

  QString kind_;
  AsyncFactory factory_;
  Allowed allowed_;
  std::unique_ptr<graphql::ClientSubscription> sub_;
  core::time::Timer retry_;
  std::function<double()> random_;
  int attempts_ = 0;
  quint64 generation_ = 0;  // bumped by every open, stop and pause: a slower set-up finds itself superseded
  bool stopped_ = true;
  bool paused_ = false;
  core::Lifetime lifetime_;  // last: ends first
};

}  // namespace managers
