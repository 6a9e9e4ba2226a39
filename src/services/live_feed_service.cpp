/*
 * Reads the live calls and user profiles over GraphQL and opens the push of new calls. The field
 * selection is built once in the constructor and used by each feed query. A failed feed query is
 * printed and becomes null, whereas a failed profile query or a missing customer id is raised to
 * the caller.
 */
#include "services/live_feed_service.h"

#include "graphql/field_maps.h"
#include "graphql/operations.h"
#include "services/service_support.h"
#include "services/subscription_support.h"

namespace services {

LiveFeedService::LiveFeedService() : selection_(graphql::fieldmaps::liveCalls()) {}

QCoro::Task<std::optional<graphql::LiveCallsResult>> LiveFeedService::fetchLiveFeed(qint64 offset,
                                                                                    std::optional<QString> search) {
  try {
    graphql::InputLiveCallInput::Args args;
    args.search = search;
    // Both statuses go into one request, so a single page can mix waiting and running calls.
    args.status.emplace_back(graphql::CallStatusV2::pending);
    args.status.emplace_back(graphql::CallStatusV2::in_progress);
    args.offset = offset;
    const graphql::InputLiveCallInput input(args);
    const auto options = withPolicy<graphql::CustomQueryOptions<graphql::LiveCallsResult>>(graphql::FetchPolicy::noCache);
    std::optional<graphql::LiveCallsResult> result = co_await graphql::Query::liveCalls(input, selection_, options);
    co_return result;
  } catch (const std::exception& e) {
    console(errorText(e));
    co_return std::nullopt;
  }
}

// Since failures are raised, an empty result here means that the request completed without a user.
QCoro::Task<std::optional<graphql::User>> LiveFeedService::fetchUser(QString userId) {
  try {
    const auto options = withPolicy<graphql::CustomQueryOptions<graphql::User>>(graphql::FetchPolicy::cacheAndNetwork);
    std::optional<graphql::User> user = co_await graphql::Query::user(
        userId, graphql::fieldmaps::userProfile(),
        options);
    console(QStringLiteral("User ID: ") + (user ? user->id : QStringLiteral("null")));
    co_return user;
  } catch (const std::exception& e) {
    console(QStringLiteral("Error fetching user: ") + errorText(e));
    // Rethrows the same exception object, so the caller still sees its original type.
    throw;
  }
}

QCoro::Task<std::unique_ptr<graphql::ClientSubscription>> LiveFeedService::subscribeToLiveFeed() {
  // Awaited first because the subscription is keyed by this id; without one, nothing is opened.
  const QString customerId = co_await requireCustomerId(QStringLiteral("Customer ID not found"));
  co_return detail::listenWithPrefix(graphql::Subscription::callCreated(customerId),
                                     QStringLiteral("Error in live feed subscription: "));
}

}  // namespace services
