#pragma once
// What the home screen's transcription and historical-summary panels show.

#include "entities/historical_summary.h"

#include <QString>
#include <optional>
#include <variant>
#include <vector>

namespace call_details {

struct CallSummaryInitial {
  friend bool operator==(const CallSummaryInitial&, const CallSummaryInitial&) = default;
};
struct CallSummaryLoading {
  friend bool operator==(const CallSummaryLoading&, const CallSummaryLoading&) = default;
};
// The call details page decides how to answer.
struct TranscriptionRequested {
  QString id;
  friend bool operator==(const TranscriptionRequested&, const TranscriptionRequested&) = default;
};
// The records carry no equality of their own: two answers are equal when their JSON is.
struct TranscriptionLoaded {
  std::optional<std::vector<entities::TranscribedParagraph>> paragraphs;
  friend bool operator==(const TranscriptionLoaded& a, const TranscriptionLoaded& b);
};
struct HistoricalSummaryLoaded {
  std::vector<entities::HistoricalSummary> summaries;
  friend bool operator==(const HistoricalSummaryLoaded& a, const HistoricalSummaryLoaded& b);
};

using CallSummaryState =
    std::variant<CallSummaryInitial, CallSummaryLoading, TranscriptionRequested, TranscriptionLoaded, HistoricalSummaryLoaded>;

}  // namespace call_details
