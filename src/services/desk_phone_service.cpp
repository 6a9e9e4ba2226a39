#include "services/desk_phone_service.h"

#include "graphql/operations.h"
#include "services/subscription_support.h"

namespace services {

QCoro::Task<std::unique_ptr<graphql::ClientSubscription>> DeskPhoneService::subscribeToDeskPhoneCallCreated() {
  const QString customerId = co_await requireCustomerId(QStringLiteral("Customer ID not found"));
  co_return detail::listenWithPrefix(graphql::Subscription::deskphoneCallCreated(customerId),
                                     QStringLiteral("Error in deskPhoneCallCreated feed subscription: "));
}

}  // namespace services
