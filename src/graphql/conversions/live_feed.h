#pragma once
// The call state machine's conversions between pushed call events, live-feed entries
// and call-history records. The supervisors' live feed builds its entries with
// graphql::toLiveFeed, which picks parties and durations by its own rules; these keep
// the names and numbers the call-history record shows.

#include "entities/call.h"
#include "graphql/schema_extensions.h"
#include "graphql/schema_types.h"

namespace conversions {

// A pushed call event as a live-feed entry: names as the call-history record chooses
// them (trimmed), numbers display-formatted.
graphql::LiveFeed toLiveFeed(const graphql::ExternalCallSubscription& e);

// A live-feed entry as a call-history record, for the trace written when a call ends.
entities::Call toCall(const graphql::LiveFeed& f);

}  // namespace conversions
