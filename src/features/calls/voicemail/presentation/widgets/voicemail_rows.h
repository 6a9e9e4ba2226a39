#pragma once
// What the VOICEMAILS list shows and decides, apart from drawing it: the day groups,
// a row's header texts, whom Call dials, and when a further page is asked.

#include "core/json.h"
#include "core/time/date_time.h"
#include "entities/voicemail.h"

#include <QString>
#include <vector>

namespace voicemail::rows {

struct DayGroup {
  QString day;  // "Dec 18, 2026"
  std::vector<entities::Voicemail> voicemails;  // newest first
};

// Newest first, one group per local day ("yMMMd"), the newest day first.
std::vector<DayGroup> groupByDay(const std::vector<entities::Voicemail>& voicemails);

// The contact's name, else the caller-ID name, else "Unknown".
QString displayName(const entities::Voicemail& v);
// `callerId` in display form ("" formatted when there is none).
QString displayNumber(const entities::Voicemail& v);
// "MMMd" in the current year, else "yMMMd"; `now` is local.
QString dateText(const core::DateTime& createdAt, const core::DateTime& now);
// "jm".
QString timeText(const core::DateTime& createdAt);

// What Call dials: none without `number`; a contact with the mapping and a caller ID,
// an outside number when `number` has 8 or more characters, a teammate extension when
// shorter. The number dialled is `callerId`.
std::optional<Json> callParticipant(const entities::Voicemail& v);

// Further-page distances, in pixels from the end of the list.
inline constexpr int kLoadMoreWithin = 300;
inline constexpr int kRearmBeyond = 500;
inline constexpr std::chrono::milliseconds kRearmAfter{1000};
// Asks when within 300 px, not already asked, a next page exists and none is loading.
bool shouldLoadMore(int distance, bool triggered, bool hasNextPage, bool isLoadingMore);

}  // namespace voicemail::rows
