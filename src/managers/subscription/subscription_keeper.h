#pragma once
// Keeps one kind of pushed feed alive: opens its subscription, passes its events
// on, and when the subscription ends (socket closed, lost, refused) opens it again
// after the system's randomised back-off (2 to 30 s, the SIP transport's rule) on
// the time seam, as long as the owner says reconnecting makes sense (signed in and
// online). A stopped keeper opens nothing.

#include "core/time/clock.h"
#include "graphql/client.h"

#include <QObject>
#include <functional>
#include <memory>

namespace managers {

class SubscriptionKeeper : public QObject {
  Q_OBJECT
 public:
  using Factory = std::function<std::unique_ptr<graphql::ClientSubscription>()>;
  using Allowed = std::function<bool()>;

  SubscriptionKeeper(QString kind, Factory factory, Allowed allowed, QObject* parent = nullptr);

  void start();   // cancels what runs and opens a new subscription at once
  void stop();    // cancels; nothing reopens until start()
  bool running() const { return sub_ != nullptr; }
  bool retryScheduled() const { return retry_.isActive(); }
  int attempts() const { return attempts_; }
  // The draw in [0, 1) behind the back-off.
  void setRandomSource(std::function<double()> random) { random_ = std::move(random); }
  const QString& kind() const { return kind_; }

 Q_SIGNALS:
  void eventReceived(const graphql::Answer& answer);
  void errorReceived(const graphql::OperationError& error);

 private:
  void open();
  void onEnded();

  QString kind_;
  Factory factory_;
  Allowed allowed_;
  std::unique_ptr<graphql::ClientSubscription> sub_;
  core::time::Timer retry_;
  std::function<double()> random_;
  int attempts_ = 0;
  bool stopped_ = true;
};

}  // namespace managers
