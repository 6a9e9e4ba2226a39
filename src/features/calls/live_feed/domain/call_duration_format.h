#pragma once
// The waiting and talking times of a live-feed card: "01h 2m 05s", "1m 05s", "0m 05s"
// (seconds within one day; hours left out when zero).

#include <QString>

namespace live_feed {

QString callDurationFormat(qint64 seconds);

}  // namespace live_feed
