#include "services/user_service.h"

#include "graphql/operations.h"
#include "services/subscription_support.h"

namespace services {

QCoro::Task<std::unique_ptr<graphql::ClientSubscription>> UserService::subscribeToPresence() {
  const QString customerId =
      co_await requireCustomerId(QStringLiteral("Missing required IDs for user presence subscription"));
  co_return detail::listenWithPrefix(graphql::Subscription::presenceUpdated(customerId),
                                     QStringLiteral("Error in user presence subscription: "));
}

}  // namespace services
