/*
 * Reads and changes what belongs to the signed-in user: the user record, company, phone numbers,
 * default caller id and presence feed. All calls except fetchCompany() first take an id from the
 * current token. How a failure reaches the caller differs: fetchUser() raises it again,
 * fetchCompany() returns nullopt, updateDefaultPhoneNumber() returns false, and
 * fetchUserPhoneNumbers() returns an empty list for an error carried in the answer but throws for
 * a malformed one. A successful change of the default number is also written to the client's
 * cache.
 */
#include "services/user_service.h"

#include "graphql/field_maps.h"
#include "graphql/operations.h"
#include "services/client/normalized_cache.h"
#include "services/client/service_client.h"
#include "services/service_support.h"
#include "services/subscription_support.h"

#include <algorithm>

namespace services {

using graphql::FetchPolicy;

// The answer is read by hand in fetchUserPhoneNumbers(), which looks up usersPhoneNumbers and
// phoneNumbers by name and gives each entry to PhoneNumber::fromJson(). A change to this selection
// has to be matched there.
const QString UserService::kPhoneNumbersDocument = QStringLiteral(
    "          query getUsersPhoneNumbers($ids: [ID!]!, $includeSharedNumbers: Boolean) {\n"
    "            usersPhoneNumbers(ids: $ids, includeSharedNumbers: $includeSharedNumbers) {\n"
    "              id\n"
    "              phoneNumbers {\n"
    "                id\n"
    "                name\n"
    "                number\n"
    "                active\n"
    "                routingType\n"
    "                routingData\n"
    "                routingLocationName\n"
    "                createdAt\n"
    "                updatedAt\n"
    "                ownershipType\n"
    "              }\n"
    "            }\n"
    "          }\n"
    "        ");

// Its single field corresponds to the single key of the data object in updateDefaultPhoneNumber();
// a field added here needs a value there.
const QString UserService::kDefaultCallerIdFragment = QStringLiteral(
    "              fragment DefaultCallerId on User {\n"
    "                defaultOutboundCallerId\n"
    "              }\n"
    "            ");

QCoro::Task<std::optional<graphql::User>> UserService::fetchUser() {
  try {
    const QString id = co_await requireUserId(QStringLiteral("User ID not found"));
    // Stays empty when the client reports that nobody is signed in, and the function then returns
    // null. A missing user id is different: it has already thrown above.
    std::optional<graphql::User> user;
    try {
      const auto options = withPolicy<graphql::CustomQueryOptions<graphql::User>>(FetchPolicy::noCache);
      user = co_await graphql::Query::user(id, graphql::fieldmaps::signedInUser(),
                                           options);
    } catch (const std::exception& e) {
      // Nobody signed in: the client sent nothing, as an empty answer would say.
      if (!isNotSignedIn(e)) throw;
    }
    std::optional<graphql::User> result = user;
    if (user) {
      std::vector<graphql::UserPresenceStatus> presence;
      try {
        // Built before the await: GCC cannot keep a braced list alive across one.
        QStringList ids;
        ids << user->id;
        presence = co_await graphql::Query::userPresenceStatus(ids);
      } catch (const std::exception& e) {
        // Nothing of the presence answer goes into the user: its failure must not
        // cost the sign-in the user record.
        console(QStringLiteral("Error fetching user presence: ") + errorText(e));
      }
      // All that counts of the presence answer is that it is not empty: a user without settings
      // then gets a default settings object, while existing settings are left alone.
      if (!presence.empty() && !result->userSettings) result->userSettings = graphql::UserSettings{};
    }
    console(QStringLiteral("User ID: ") + (result ? result->id : QStringLiteral("null")));
    co_return result;
  } catch (const std::exception& e) {
    console(QStringLiteral("Error fetching user: ") + errorText(e));
    throw;
  }
}

QCoro::Task<std::optional<graphql::Company>> UserService::fetchCompany() {
  try {
    const auto options = withPolicy<graphql::CustomQueryOptions<graphql::Company>>(FetchPolicy::noCache);
    graphql::Company company = co_await graphql::Query::company(options);
    co_return company;
  } catch (const std::exception& e) {
    console(QStringLiteral("handling error ") + errorText(e));
    // The cause is only printed; the caller gets nullopt whatever went wrong.
    co_return std::nullopt;
  }
}

QCoro::Task<std::vector<graphql::PhoneNumber>> UserService::fetchUserPhoneNumbers(std::optional<QString> defaultNumber) {
  const std::optional<QString> id = co_await currentUserId();
  if (!id || id->isEmpty()) throw std::runtime_error("User ID not found");
  console(QStringLiteral("UserService: Fetching phone numbers for user ID: ") + *id);
  console(QStringLiteral("UserService: Default number: ") + defaultNumber.value_or(QStringLiteral("null")));

  graphql::ClientOptions options;
  options.document = kPhoneNumbersDocument;
  Json ids = Json::array();
  ids.push_back(id->toStdString());
  options.variables = Json::object();
  options.variables["ids"] = std::move(ids);
  options.variables["includeSharedNumbers"] = true;
  options.fetchPolicy = FetchPolicy::networkOnly;
  graphql::Client* client = graphql::sharedClient();
  if (!client) throw std::runtime_error("No GraphQL client is installed");
  const graphql::Answer answer = co_await client->query(options);
  // An error carried in the answer ends as an empty list, so to the caller it looks like a user
  // without numbers; the printed line is the only difference.
  if (answer.error) {
    console(QStringLiteral("UserService: Error fetching phone numbers: ") + answer.error->text());
    co_return std::vector<graphql::PhoneNumber>{};
  }
  // This pointer, and numbers below, point into answer.data, so answer has to stay alive and
  // unchanged until the loop is done.
  const Json* entry = nullptr;
  if (answer.data && answer.data->is_object()) {
    const auto it = answer.data->find("usersPhoneNumbers");
    if (it != answer.data->end()) entry = &*it;
  }
  // A missing key, null and an empty list all mean no data. Another shape, such as an object, gets
  // past this check and is raised as a reading failure below.
  if (!entry || entry->is_null() || (entry->is_array() && entry->empty())) {
    console(QStringLiteral("UserService: No data returned from GraphQL query"));
    co_return std::vector<graphql::PhoneNumber>{};
  }
  if (!entry->is_array()) throw readingFailure(QStringLiteral("usersPhoneNumbers: expected a list"));
  // The request named one id, so the first entry is the one wanted; index 0 exists because an
  // empty list has already returned.
  const Json& first = (*entry)[0];
  const Json* numbers = nullptr;
  if (first.is_object()) {
    const auto it = first.find("phoneNumbers");
    if (it != first.end() && it->is_array()) numbers = &*it;
  }
  if (!numbers) throw readingFailure(QStringLiteral("usersPhoneNumbers[0].phoneNumbers: expected a list"));

  std::vector<graphql::PhoneNumber> out;
  // Counts the entries as the server sent them, before the filter, so "phoneNumbers[2]" in a
  // failure names the third one. A single unreadable entry fails the whole read.
  int i = 0;
  for (const Json& item : *numbers) {
    try {
      out.push_back(graphql::PhoneNumber::fromJson(item));
    } catch (const std::exception& e) {
      throw readingFailure(QStringLiteral("usersPhoneNumbers[0].phoneNumbers[%1]: ").arg(i) + errorText(e));
    }
    ++i;
  }
  // Runs after all entries have been parsed, so a malformed entry raises a failure even if it
  // would have been dropped here.
  std::erase_if(out, [](const graphql::PhoneNumber& n) {
    return !n.active || n.ownershipType == graphql::PhoneNumberOwnershipType::PRE_PROVISIONED;
  });
  // A missing name sorts as an empty one and comes first, and equal names keep the server's order.
  // QString's operator compares character codes, so names "b", none and "B" come out as none, "B",
  // "b".
  std::stable_sort(out.begin(), out.end(), [](const graphql::PhoneNumber& a, const graphql::PhoneNumber& b) {
    return a.name.value_or(QString()) < b.name.value_or(QString());
  });
  co_return out;
}

QCoro::Task<bool> UserService::updateDefaultPhoneNumber(auth::PhoneNumber number) {
  try {
    const QString id = co_await requireUserId(QStringLiteral("User ID not found"));
    graphql::InputUpdateUserSettingsInput::Args settings;
    settings.defaultOutboundCallerId = number.number;
    // Every argument is a named local: GCC 12 destroys temporaries made inside an
    // awaited call twice.
    const graphql::InputUpdateUserSettingsInput settingsInput(settings);
    const graphql::InputUpdateUserDDIInput input({id, settingsInput});
    const graphql::GenericResult result = co_await graphql::Mutation::updateUserDDI(input);
    // The cache is written only once the server has accepted the change, so it never takes on a
    // refused number. Without an installed client that step is skipped and the result is still
    // true.
    if (result.success) {
      if (ServiceClient* client = ServiceClient::instance()) {
        Json data = Json::object();
        data["defaultOutboundCallerId"] = number.number.toStdString();
        client->cache().writeFragment(QStringLiteral("User"), id, kDefaultCallerIdFragment, data);
      }
    }
    co_return result.success;
  } catch (const std::exception& e) {
    console(QStringLiteral("Error updating default phone number: ") + errorText(e));
    // A missing user id or a failed request gives the same false as a refusal by the server, but
    // only these print a line.
    co_return false;
  }
}

QCoro::Task<std::unique_ptr<graphql::ClientSubscription>> UserService::subscribeToPresence() {
  // An empty or missing customer id throws here, before a subscription is opened. The exception
  // leaves through the task, where deferredSubscription() can turn it into an error and an end;
  // later errors arrive on the returned handle.
  const QString customerId =
      co_await requireCustomerId(QStringLiteral("Missing required IDs for user presence subscription"));
  co_return detail::listenWithPrefix(graphql::Subscription::presenceUpdated(customerId),
                                     QStringLiteral("Error in user presence subscription: "));
}

}  // namespace services
