/*
 * Opens the new-message subscription for the signed-in user; the user id is awaited first, and a
 * missing one is raised to the caller before anything is opened.
 */
#include "services/message_service.h"

#include "graphql/field_maps.h"
#include "graphql/operations.h"
#include "services/subscription_support.h"

namespace services {

QCoro::Task<std::unique_ptr<graphql::ClientSubscription>> MessageService::subscribeToMessages() {
  const QString userId = co_await requireUserId(QStringLiteral("User ID not found"));
  co_return detail::listenWithPrefix(graphql::Subscription::smsCreated(userId, graphql::fieldmaps::smsCreated()),
                                     QStringLiteral("Error in message subscription: "));
}

}  // namespace services
