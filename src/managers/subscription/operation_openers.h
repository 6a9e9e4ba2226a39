#pragma once
// The five feeds opened straight through their subscription operations: the id the
// feed needs (user id for voicemail and SMS, customer id for the others) read
// from the client's token, then the operation listened to. A missing id fails the
// set-up with the text the services use.

#include "managers/subscription/subscription_manager.h"

namespace services {
class ServiceClient;
}

namespace managers {

SubscriptionManager::Openers operationOpeners(services::ServiceClient* client);

}  // namespace managers
