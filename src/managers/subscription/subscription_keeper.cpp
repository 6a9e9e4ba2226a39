#include "managers/subscription/subscription_keeper.h"

#include "loggers/app_logger.h"
#include "sip/socket_transport.h"

#include <QRandomGenerator>

namespace managers {

SubscriptionKeeper::SubscriptionKeeper(QString kind, Factory factory, Allowed allowed, QObject* parent)
    : QObject(parent),
      kind_(std::move(kind)),
      factory_(std::move(factory)),
      allowed_(std::move(allowed)),
      random_([] { return QRandomGenerator::global()->generateDouble(); }) {}

void SubscriptionKeeper::start() {
  stopped_ = false;
  attempts_ = 0;
  retry_.cancel();
  open();
}

void SubscriptionKeeper::stop() {
  stopped_ = true;
  retry_.cancel();
  if (sub_) {
    sub_->cancel();
    sub_.reset();
  }
}

void SubscriptionKeeper::open() {
  if (sub_) {
    sub_->cancel();
    sub_.reset();
  }
  sub_ = factory_();
  if (!sub_) return;
  graphql::ClientSubscription* s = sub_.get();
  connect(s, &graphql::ClientSubscription::eventReceived, this, [this](const graphql::Answer& a) {
    attempts_ = 0;  // a delivered event proves the feed; the next loss starts the back-off afresh
    Q_EMIT eventReceived(a);
  });
  connect(s, &graphql::ClientSubscription::error, this,
          [this](const graphql::OperationError& e) { Q_EMIT errorReceived(e); });
  connect(s, &graphql::ClientSubscription::ended, this, [this, s] {
    if (sub_.get() != s) return;
    // Released from the loop: the handle is still emitting.
    sub_.release()->deleteLater();
    onEnded();
  });
}

void SubscriptionKeeper::onEnded() {
  if (stopped_ || !allowed_()) return;
  ++attempts_;
  sip::SocketTransport::RecoveryOptions range;  // 2 to 30 s
  const qint64 seconds = sip::SocketTransport::backoffSeconds(attempts_, random_(), range);
  app_logger::Log::d(QStringLiteral("SubscriptionManager: %1 subscription ended; reopening in %2 s (attempt #%3)")
                         .arg(kind_)
                         .arg(seconds)
                         .arg(attempts_));
  retry_ = core::time::singleShot(std::chrono::seconds(seconds), this, [this] {
    if (stopped_ || !allowed_()) return;
    open();
  });
}

}  // namespace managers
