/*
 * Opens the five feeds directly through their GraphQL subscription operations. The manager calls
 * an opener with its event and error callbacks; the opener first awaits the user or customer id
 * from the client, then passes that id to the operation and hands back the listening subscription.
 * A missing id is thrown before anything is opened, so the keeper that awaits the opener sees a
 * failed set-up and can plan a retry.
 */
#include "managers/subscription/operation_openers.h"

#include "graphql/field_maps.h"
#include "graphql/operations.h"
#include "services/client/service_client.h"

#include <stdexcept>

namespace managers {

namespace {

// An absent id and an empty one fail alike: `missing` becomes the text of the exception, which the
// caller's co_await rethrows and the manager ends up logging.
QCoro::Task<QString> requiredUserId(services::ServiceClient* client, const char* missing) {
  auto read = client->userId();
  const std::optional<QString> id = co_await std::move(read);
  if (!id || id->isEmpty()) throw std::runtime_error(missing);
  co_return *id;
}

QCoro::Task<QString> requiredCustomerId(services::ServiceClient* client, const char* missing) {
  auto read = client->customerId();  // no token: fails with "Invalid token"
  const std::optional<QString> id = co_await std::move(read);
  if (!id || id->isEmpty()) throw std::runtime_error(missing);
  co_return *id;
}

}  // namespace

// Each opener keeps the bare `client` pointer and uses it again at every reopening, so the client
// must outlive the returned openers.
SubscriptionManager::Openers operationOpeners(services::ServiceClient* client) {
  SubscriptionManager::Openers o;
  o.voicemail = [client](auto onEvent, auto onError) -> QCoro::Task<std::unique_ptr<graphql::ClientSubscription>> {
    auto id = requiredUserId(client, "User ID not found");
    const QString userId = co_await std::move(id);
    co_return graphql::Subscription::voicemailCreated(userId).listen(std::move(onEvent), std::move(onError));
  };
  o.message = [client](auto onEvent, auto onError) -> QCoro::Task<std::unique_ptr<graphql::ClientSubscription>> {
    auto id = requiredUserId(client, "User ID not found");
    const QString userId = co_await std::move(id);
    co_return graphql::Subscription::smsCreated(userId, graphql::fieldmaps::smsCreated())
        .listen(std::move(onEvent), std::move(onError));
  };
  o.liveFeed = [client](auto onEvent, auto onError) -> QCoro::Task<std::unique_ptr<graphql::ClientSubscription>> {
    auto id = requiredCustomerId(client, "Customer ID not found");
    const QString customerId = co_await std::move(id);
    co_return graphql::Subscription::callCreated(customerId).listen(std::move(onEvent), std::move(onError));
  };
  o.presence = [client](auto onEvent, auto onError) -> QCoro::Task<std::unique_ptr<graphql::ClientSubscription>> {
    // Fails under the same condition as the live feed; only the text differs.
    auto id = requiredCustomerId(client, "Missing required IDs for user presence subscription");
    const QString customerId = co_await std::move(id);
    co_return graphql::Subscription::presenceUpdated(customerId).listen(std::move(onEvent), std::move(onError));
  };
  o.deskPhone = [client](auto onEvent, auto onError) -> QCoro::Task<std::unique_ptr<graphql::ClientSubscription>> {
    auto id = requiredCustomerId(client, "Customer ID not found");
    const QString customerId = co_await std::move(id);
    co_return graphql::Subscription::deskphoneCallCreated(customerId).listen(std::move(onEvent), std::move(onError));
  };
  return o;
}


}  // namespace managers
