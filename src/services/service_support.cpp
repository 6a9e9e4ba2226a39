/*
 * Gives the services their common ground: printing, the text of exceptions, the ids of the
 * signed-in user, and a subscription handle that can be handed out before its subscription exists.
 * The require functions build on the current ones and turn a missing id into an exception.
 * DeferredSubscription keeps the opening task until a later turn of the event loop and awaits it
 * in run(), which then either reports an error and the end or takes over the opened subscription
 * and relays its signals.
 */
#include "services/service_support.h"

#include "core/coro/lifetime.h"
#include "loggers/log_output.h"
#include "services/client/service_client.h"

#include <QPointer>

namespace services {

void console(const QString& line) { loggers::printLine(line); }

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

QString errorText(const std::exception_ptr& e) {
  try {
    // The pointer must hold an exception, since rethrowing a null one is undefined behaviour.
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return errorText(x);
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

QCoro::Task<std::optional<QString>> currentUserId() {
  ServiceClient* client = ServiceClient::instance();
  if (!client) co_return std::nullopt;
  std::optional<QString> id = co_await client->userId();
  co_return id;
}

QCoro::Task<std::optional<QString>> currentCustomerId() {
  ServiceClient* client = ServiceClient::instance();
  if (!client) co_return std::nullopt;
  std::optional<QString> id = co_await client->customerId();
  co_return id;
}

// The text is taken by value so that it lives in the coroutine frame across the await; a reference
// to a caller's temporary could dangle.
QCoro::Task<QString> requireUserId(QString missing) {
  const std::optional<QString> id = co_await currentUserId();
  if (!id || id->isEmpty()) throw std::runtime_error(missing.toStdString());
  co_return *id;
}

QCoro::Task<QString> requireCustomerId(QString missing) {
  const std::optional<QString> id = co_await currentCustomerId();
  if (!id || id->isEmpty()) throw std::runtime_error(missing.toStdString());
  co_return *id;
}

bool signedIn() { return ServiceClient::isLoggedIn(); }

bool isNotSignedIn(const std::exception& e) {
  // The cast gives null for an exception of another type, which then counts as an ordinary
  // failure.
  const auto* f = dynamic_cast<const graphql::OperationFailure*>(&e);
  return f && f->kind() == graphql::OperationError::Kind::notSignedIn;
}

graphql::OperationFailure readingFailure(const QString& message) {
  return graphql::OperationFailure(graphql::OperationError{graphql::OperationError::Kind::reading, message, {}});
}

namespace {

class DeferredSubscription final : public graphql::ClientSubscription {
 public:
  // Waits for a later turn of the loop so that the opener connects its handlers
  // before an error of an opening that failed at once is reported.
  explicit DeferredSubscription(QCoro::Task<std::unique_ptr<graphql::ClientSubscription>> opening)
      : opening_(std::move(opening)) {
    // With this as the context object, Qt drops the queued call when the handle is destroyed
    // first.
    QMetaObject::invokeMethod(
        this,
        [this] {
          // The task moves into the frame of run(), so it can finish even if the handle goes away
          // meanwhile; the guard tells run() whether it did.
          if (opening_) core::spawn(run(std::move(*opening_), lifetime_.guard()), "deferred subscription");
          opening_.reset();
        },
        Qt::QueuedConnection);
  }
  ~DeferredSubscription() override {
    if (inner_) inner_->cancel();
  }
  void cancel() override {
    cancelled_ = true;
    if (inner_) {
      inner_->cancel();
      inner_.reset();
    }
  }

 private:
  QCoro::Task<> run(QCoro::Task<std::unique_ptr<graphql::ClientSubscription>> opening, core::LifetimeGuard alive) {
    std::unique_ptr<graphql::ClientSubscription> sub;
    std::optional<graphql::OperationError> failure;
    try {
      sub = co_await std::move(opening);
    } catch (const graphql::OperationFailure& f) {
      failure = f.error();
    } catch (const std::exception& e) {
      failure = graphql::OperationError{graphql::OperationError::Kind::reading, errorText(e), {}};
    }
    // Tested before a member is touched, as the handle may be gone by now. A subscription that
    // arrives too late is held by this frame alone, so it is cancelled here.
    if (!alive) {
      if (sub) sub->cancel();
      co_return;
    }
    if (cancelled_) {
      if (sub) sub->cancel();
      co_return;
    }
    // A task that finishes with a null pointer is treated like one that threw.
    if (failure || !sub) {
      if (!failure) failure = graphql::OperationError{graphql::OperationError::Kind::reading,
                                                      QStringLiteral("No subscription was opened"), {}};
      Q_EMIT error(*failure);
      if (!cancelled_ && alive) Q_EMIT ended();
      co_return;
    }
    inner_ = std::move(sub);
    connect(inner_.get(), &graphql::ClientSubscription::eventReceived, this,
            &graphql::ClientSubscription::eventReceived);
    connect(inner_.get(), &graphql::ClientSubscription::error, this, &graphql::ClientSubscription::error);
    connect(inner_.get(), &graphql::ClientSubscription::ended, this, &graphql::ClientSubscription::ended);
  }

  std::optional<QCoro::Task<std::unique_ptr<graphql::ClientSubscription>>> opening_;
  std::unique_ptr<graphql::ClientSubscription> inner_;
  bool cancelled_ = false;
  core::Lifetime lifetime_;
};

}  // namespace

std::unique_ptr<graphql::ClientSubscription> deferredSubscription(
    QCoro::Task<std::unique_ptr<graphql::ClientSubscription>> opening) {
  return std::make_unique<DeferredSubscription>(std::move(opening));
}

}  // namespace services
