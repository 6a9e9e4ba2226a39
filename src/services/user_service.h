#pragma once
// The back-end operations about the signed-in user: the user record, the company,
// the numbers the user may present as caller ID, the default caller ID, and the
// push of the company's presence changes. Holds no state.

#include "entities/auth/user.h"
#include "graphql/client.h"
#include "graphql/schema_types.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>
#include <vector>

namespace services {

class UserService {
 public:
  // The user query's own document for the caller-ID list, and the fragment through
  // which a new default caller ID is written into the client's cache.
  static const QString kPhoneNumbersDocument;
  static const QString kDefaultCallerIdFragment;

  // The signed-in user (no-cache), after the presence step; null when the server
  // answered without a user or nobody is signed in. Other failures are raised.
  QCoro::Task<std::optional<graphql::User>> fetchUser();
  // The user's company (no-cache); null on any failure.
  QCoro::Task<std::optional<graphql::Company>> fetchCompany();
  // The active numbers the user may present, without pre-provisioned ones, sorted
  // by name (unnamed first). Fails with "User ID not found" without a user id.
  QCoro::Task<std::vector<graphql::PhoneNumber>> fetchUserPhoneNumbers(std::optional<QString> defaultNumber);
  // Sets the default outbound caller ID to the entry's number; true when the back
  // end accepted it (the cached user then shows it).
  QCoro::Task<bool> updateDefaultPhoneNumber(auth::PhoneNumber number);

  // Opens the push of presence changes in the signed-in user's company
  // (presenceUpdated). Fails with "Missing required IDs for user presence
  // subscription" when the token names no customer.
  QCoro::Task<std::unique_ptr<graphql::ClientSubscription>> subscribeToPresence();
};

}  // namespace services
