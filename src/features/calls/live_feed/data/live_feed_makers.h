#pragma once
// The live-feed entries of a live-calls page item and of a pushed desk-phone call
// event (pushed call events go through graphql::toLiveFeed).

#include "entities/live_feed.h"
#include "graphql/schema_types.h"

#include <optional>

namespace live_feed {

// A missing item, or one without a call type, gives a placeholder with fresh random ids.
entities::LiveFeed liveFeedFromLiveCall(const std::optional<graphql::CallV2>& item);

entities::LiveFeed liveFeedFromDeskPhoneCall(const graphql::CreateDeskPhoneCallResult& event);

}  // namespace live_feed
