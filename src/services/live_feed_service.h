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

  // 100 calls pending or in progress from the offset (no-cache); null on failure.
  QCoro::Task<std::optional<graphql::LiveCallsResult>> fetchLiveFeed(qint64 offset, std::optional<QString> search);
  // A user's profile (cache-and-network); failures are raised.
  QCoro::Task<std::optional<graphql::User>> fetchUser(QString userId);

  // Opens the push of the company's new calls (callCreated). Fails with "Customer
  // ID not found" when the token names no customer (or the client's own error
  // when no token is loaded).
  QCoro::Task<std::unique_ptr<graphql::ClientSubscription>> subscribeToLiveFeed();

  const Json& liveCallSelection() const { return selection_; }

 private:
  Json selection_;
};

}  // namespace services
