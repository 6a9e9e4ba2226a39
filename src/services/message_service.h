#pragma once
// The SMS feed of the signed-in user.

#include "graphql/client.h"

#include <QCoro/QCoroTask>
#include <memory>

namespace services {

class MessageService {
 public:
  // Opens the push of the signed-in user's new SMS (smsCreated, with the caller's
  // field selection of the twelve message fields). Fails with "User ID not found"
  // when the token names no user.
  QCoro::Task<std::unique_ptr<graphql::ClientSubscription>> subscribeToMessages();
};

}  // namespace services
