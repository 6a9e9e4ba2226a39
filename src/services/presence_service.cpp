/*
 * Reads colleagues' presence in parts and updates the user's own status. The list query splits the
 * ids, awaits the part query for each slice and joins the results. Both reads and the update check
 * for a signed-in user first, and turn request failures into printed lines with an empty list or
 * false, so callers cannot tell a failure from an empty answer.
 */
#include "services/presence_service.h"

#include "core/coro/lifetime.h"
#include "graphql/field_maps.h"
#include "graphql/operations.h"
#include "loggers/app_logger.h"
#include "services/client/service_client.h"
#include "services/service_support.h"

namespace services {

QCoro::Task<std::vector<graphql::UserPresenceStatus>> PresenceService::queryUserPresencesStatus(QStringList userIds) {
  if (!signedIn()) co_return std::vector<graphql::UserPresenceStatus>{};
  // An empty id list also takes this path and still makes one request.
  if (userIds.size() <= kPartSize) {
    std::vector<graphql::UserPresenceStatus> all = co_await queryUserPresencesStatusPart(userIds);
    co_return all;
  }
  std::vector<graphql::UserPresenceStatus> all;
  // With 23 ids the slices start at 0, 10 and 20 and hold 10, 10 and 3 ids; mid shortens the last
  // one by itself.
  for (qsizetype start = 0; start < userIds.size(); start += kPartSize) {
    const std::vector<graphql::UserPresenceStatus> part = co_await queryUserPresencesStatusPart(userIds.mid(start, kPartSize));
    all.insert(all.end(), part.begin(), part.end());
  }
  co_return all;
}

QCoro::Task<std::vector<graphql::UserPresenceStatus>> PresenceService::queryUserPresencesStatusPart(QStringList userIds) {
  // Checked again because this method can be called directly, and the user may sign out between
  // two parts.
  if (!signedIn()) co_return std::vector<graphql::UserPresenceStatus>{};
  try {
    std::vector<graphql::UserPresenceStatus> statuses = co_await graphql::Query::userPresenceStatus(userIds);
    co_return statuses;
  } catch (const std::exception& e) {
    const QString text = errorText(e);
    console(QStringLiteral("Error querying user presence status part: ") + text);
    // The error is recognised by its text, and the match is case-sensitive. The failed part is not
    // retried after the refresh is requested; it stays empty in the joined result.
    if (text.contains(QStringLiteral("UNAUTHORIZED"))) {
      app_logger::Log::d(QStringLiteral("PresenceService: ⚠️ Token Expired → Initiating forceRefreshToken() — App may log "
                                        "out if refresh fails; user must re-login."));
      if (ServiceClient* client = ServiceClient::instance(); client && client->tokens()) {
        client->tokens()->forceRefreshToken();
      }
    }
    co_return std::vector<graphql::UserPresenceStatus>{};
  }
}

QCoro::Task<bool> PresenceService::updateUserPresenceStatus(graphql::InputUpdateUserPresenceStatusInput input) {
  if (!signedIn()) co_return false;
  try {
    // The mutation takes a list, so the single status is wrapped in one.
    std::vector<graphql::InputUpdateUserPresenceStatusInput> inputs;
    inputs.push_back(input);
    const auto options =
        withPolicy<graphql::CustomMutationOptions<graphql::UserPresenceStatusResult>>(graphql::FetchPolicy::networkOnly);
    const graphql::UserPresenceStatusResult answer =
        co_await graphql::Mutation::updateUserPresenceStatus(std::move(inputs), graphql::fieldmaps::presenceUpdate(), options);
    // False can also come from a completed request that the back end answered without success;
    // nothing is printed then.
    co_return answer.success;
  } catch (const std::exception& e) {
    console(QStringLiteral("Error updating user presence status: ") + errorText(e));
    co_return false;
  }
}

}  // namespace services
