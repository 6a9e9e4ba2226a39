#pragma once
// The back-end operations about the signed-in user: the user record, the company,
// the numbers the user may present as caller ID, the default caller ID, and the
// push of the company's presence changes.

#include "graphql/client.h"
#include "graphql/schema_types.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

namespace services {

class UserService {
 public:
  // Opens the push of presence changes in the signed-in user's company
  // (presenceUpdated). Fails with "Missing required IDs for user presence
  // subscription" when the token names no customer.
  QCoro::Task<std::unique_ptr<graphql::ClientSubscription>> subscribeToPresence();
};

}  // namespace services
