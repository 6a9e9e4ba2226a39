#pragma once
// The live-feed view of a pushed call event: the entry the supervisors' live feed
// shows for a call in progress.

#include "core/time/date_time.h"
#include "entities/live_feed.h"
#include "graphql/schema_types.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace graphql {

// The live-feed entry is the shared record.
using LiveFeed = entities::LiveFeed;

// A call's monitor/whisper/barge leg data as the shared record keeps it.
entities::MonitorWhisperBarge toEntity(const MonitorWhisperBarge& m);

// The display form of a party number (short numbers as extensions, emergency
// numbers unchanged, others formatted); the shared phone-number formatter.
using StaticNumberFormatter = std::function<QString(const QString&)>;

// Builds the entry of a call event as of now (the time seam); never fails.
LiveFeed toLiveFeed(const ExternalCallSubscription& event, const StaticNumberFormatter& formatStaticPhoneNumber);

}  // namespace graphql
