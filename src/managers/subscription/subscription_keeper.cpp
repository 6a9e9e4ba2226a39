/*
 * Holds one subscription and replaces it when it ends or its set-up fails. Every opening runs
 * through open(), which drops the old subscription, awaits the factory and then connects the new
 * one; failure and end both go to onEnded(), which plans the next open() on a timer. Each open,
 * stop and pause takes a new generation number, so a set-up that finishes late can tell that it
 * was overtaken.
 */
#include "managers/subscription/subscription_keeper.h"

#include "loggers/app_logger.h"
#include "sip/socket_transport.h"

#include <QRandomGenerator>

namespace managers {

namespace {
// Wraps a plain factory as a coroutine, so open() has one path; a throw of `f` comes out of its
// co_await there.
SubscriptionKeeper::AsyncFactory lift(SubscriptionKeeper::Factory f) {
  return [f = std::move(f)]() -> QCoro::Task<std::unique_ptr<graphql::ClientSubscription>> { co_return f(); };
}
}  // namespace

SubscriptionKeeper::SubscriptionKeeper(QString kind, Factory factory, Allowed allowed, QObject* parent)
    : SubscriptionKeeper(std::move(kind), lift(std::move(factory)), std::move(allowed), parent) {}

SubscriptionKeeper::SubscriptionKeeper(QString kind, AsyncFactory factory, Allowed allowed, QObject* parent)
    : QObject(parent),
      kind_(std::move(kind)),
      factory_(std::move(factory)),
      allowed_(std::move(allowed)),
      random_([] { return QRandomGenerator::global()->generateDouble(); }) {}

SubscriptionKeeper::~SubscriptionKeeper() { dropSubscription(); }

void SubscriptionKeeper::dropSubscription() {
  if (!sub_) return;
  sub_->cancel();
  // It may be the sender of the signal being handled: released from the loop.
  sub_.release()->deleteLater();
}

QCoro::Task<> SubscriptionKeeper::restart() {
  stopped_ = false;
  paused_ = false;
  // A restart asked for from outside begins the back-off anew, unlike the timer's own reopening,
  // which calls open() directly.
  attempts_ = 0;
  retry_.cancel();
  co_await open();
}

void SubscriptionKeeper::start() { core::spawn(restart(), "SubscriptionKeeper::start"); }

void SubscriptionKeeper::stop() {
  stopped_ = true;
  ++generation_;
  retry_.cancel();
  dropSubscription();
}

void SubscriptionKeeper::pause() {
  paused_ = true;
  // A set-up still under way then cancels its result instead of installing it.
  ++generation_;
  retry_.cancel();
}

QCoro::Task<> SubscriptionKeeper::open() {
  // Taken before the first wait: after it the keeper may be gone, and no member may be read until
  // the guard has been checked.
  auto alive = lifetime_.guard();
  const quint64 generation = ++generation_;
  dropSubscription();
  std::unique_ptr<graphql::ClientSubscription> made;
  QString failure;
  try {
    auto pending = factory_();
    made = co_await std::move(pending);
    if (!made) failure = QStringLiteral("no subscription was made");
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
    if (failure.isEmpty()) failure = QStringLiteral("set-up failed");
  } catch (...) {
    failure = QStringLiteral("set-up failed");
  }
  if (!alive) {
    if (made) made->cancel();
    co_return;
  }
  if (generation != generation_) {
    // Stopped, paused or opened again while this set-up waited: the newer one wins.
    if (made) made->cancel();
    co_return;
  }
  if (!failure.isEmpty()) {
    Q_EMIT setupFailed(failure);
    onEnded();
    co_return;
  }
  sub_ = std::move(made);
  graphql::ClientSubscription* s = sub_.get();
  connect(s, &graphql::ClientSubscription::eventReceived, this, [this](const graphql::Answer& a) {
    if (paused_) return;
    attempts_ = 0;  // a delivered event proves the feed; the next loss starts the back-off afresh
    Q_EMIT eventReceived(a);
  });
  connect(s, &graphql::ClientSubscription::error, this, [this](const graphql::OperationError& e) {
    if (paused_) return;
    Q_EMIT errorReceived(e);
  });
  connect(s, &graphql::ClientSubscription::ended, this, [this, s] {
    // A late end from a subscription already replaced must not drop the new one or plan a retry.
    if (sub_.get() != s) return;
    sub_.release()->deleteLater();
    onEnded();
  });
}

void SubscriptionKeeper::onEnded() {
  // No retry is planned when reconnecting makes no sense now; a later restart() has to open the
  // feed.
  if (stopped_ || paused_ || !allowed_()) return;
  ++attempts_;
  sip::SocketTransport::RecoveryOptions range;  // 2 to 30 s
  const qint64 seconds = sip::SocketTransport::backoffSeconds(attempts_, random_(), range);
  app_logger::Log::d(QStringLiteral("SubscriptionManager: %1 subscription ended; reopening in %2 s (attempt #%3)")
                         .arg(kind_)
                         .arg(seconds)
                         .arg(attempts_));
  retry_ = core::time::singleShot(std::chrono::seconds(seconds), this, [this] {
    // Asked again because the answers may have changed during the delay.
    if (stopped_ || paused_ || !allowed_()) return;
    core::spawn(open(), "SubscriptionKeeper retry");
  });
}

}  // namespace managers
