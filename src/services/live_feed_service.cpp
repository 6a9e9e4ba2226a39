#include "services/live_feed_service.h"

#include "graphql/operations.h"
#include "services/subscription_support.h"

namespace services {

LiveFeedService::LiveFeedService() = default;

QCoro::Task<std::unique_ptr<graphql::ClientSubscription>> LiveFeedService::subscribeToLiveFeed() {
  const QString customerId = co_await requireCustomerId(QStringLiteral("Customer ID not found"));
  co_return detail::listenWithPrefix(graphql::Subscription::callCreated(customerId),
                                     QStringLiteral("Error in live feed subscription: "));
}

}  // namespace services
