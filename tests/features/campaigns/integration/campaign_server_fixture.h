#pragma once
// The GraphQL test server with its campaign store (260 campaigns, one running with
// live, past and queued calls), and a recorder of a state holder's states.

#include "../../../services/support/service_fixture.h"

#include <QObject>

namespace campaigns::testing {

// The store's fixed time (tests/peers/appsync/campaigns.js).
inline core::DateTime storeNow() { return core::DateTime::utc(2026, 3, 2, 12); }

class CampaignServer : public services::testing::ServiceAppSync {
 protected:
  static void SetUpTestSuite() { server = new graphql::testing::AppSyncTestServer({QStringLiteral("--campaigns")}); }
};

// Every state a holder emits, in order.
template <class Holder>
struct States {
  explicit States(Holder& h) {
    h.listen(&context, [this](const typename Holder::State& s) { seen.push_back(s); });
  }
  QObject context;
  std::vector<typename Holder::State> seen;
};

}  // namespace campaigns::testing
