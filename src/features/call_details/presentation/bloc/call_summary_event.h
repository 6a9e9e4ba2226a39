#pragma once
// What the home panels and the call details page ask of CallSummaryBloc.

#include "entities/call.h"
#include "entities/historical_summary.h"

#include <QString>
#include <optional>
#include <vector>

namespace call_details {

struct RequestTranscriptionEvent {
  QString id;
};
// A missed queue call: its transcription may be its voicemail's.
struct RequestQueueMissedCallTranscriptionEvent {
  entities::Call call;
};
// The call details page has no paragraphs at hand.
struct LoadTranscriptionEvent {
  QString id;
};
struct LoadHistoricalSummaryEvent {
  std::optional<QString> contactId;
  std::optional<QString> phoneNumber;
};
struct UpdateTranscriptionEvent {
  std::optional<std::vector<entities::TranscribedParagraph>> paragraphs;
};
struct UpdateHistoricalSummaryListEvent {
  std::vector<entities::HistoricalSummary> summaries;
};

}  // namespace call_details
