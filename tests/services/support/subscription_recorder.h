#pragma once
// What a subscription delivered: its events and errors in order, and whether it ended.

#include <QObject>
#include <vector>

#include "graphql/client.h"

namespace services::testing {

struct SubscriptionRecorder {
  std::vector<graphql::Answer> events;
  std::vector<graphql::OperationError> errors;
  bool ended = false;
  void attach(graphql::ClientSubscription* s) {
    using graphql::ClientSubscription;
    QObject::connect(s, &ClientSubscription::eventReceived, [this](const graphql::Answer& a) { events.push_back(a); });
    QObject::connect(s, &ClientSubscription::error, [this](const graphql::OperationError& e) { errors.push_back(e); });
    QObject::connect(s, &ClientSubscription::ended, [this] { ended = true; });
  }
};

}  // namespace services::testing
