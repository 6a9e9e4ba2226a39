#pragma once
// The supervisors' live feed of calls in progress: a page of the company's live
// calls, one user's profile, and the push of new calls.

#include "graphql/client.h"
#include "graphql/schema_types.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

namespace services {

class LiveFeedService {
 public:
  LiveFeedService();

  // Opens the push of the company's new calls (callCreated). Fails with "Customer
  // ID not found" when the token names no customer (or the client's own error
  // when no token is loaded).
  QCoro::Task<std::unique_ptr<graphql::ClientSubscription>> subscribeToLiveFeed();
};

}  // namespace services
