#pragma once
// What the call details page shows: the call, how far its load, recording, summary
// and note have come, and the texts of their failures.

#include "entities/call.h"

#include <QString>
#include <optional>

namespace call_details {

enum class CallDetailsStatus { initial, loading, loaded, error, denied };
enum class RecordingLinkStatus { initial, loading, success, error };
enum class TranscriptionStatus { initial, success };
// The sections also read it as the refresh signal of the AI summary and of the note.
enum class HistoricalSummaryStatus { initial, loading, success };

struct CallDetailsState {
  CallDetailsStatus status = CallDetailsStatus::initial;
  RecordingLinkStatus recordingLinkStatus = RecordingLinkStatus::initial;
  TranscriptionStatus transcriptionStatus = TranscriptionStatus::initial;
  HistoricalSummaryStatus historicalSummaryStatus = HistoricalSummaryStatus::initial;
  std::optional<entities::Call> call;
  std::optional<QString> errorMessage;
  std::optional<QString> audioUrl;
  double audioDuration = 0;
  bool isSummaryNotRequested = true;
  bool isSummaryButtonClicked = false;
  bool summaryViewedOnce = false;
  bool isNoteLoaded = false;

  friend bool operator==(const CallDetailsState&, const CallDetailsState&) = default;

  // A copy keeps every field not given; status and errorMessage never change through it.
  struct Changes {
    std::optional<RecordingLinkStatus> recordingLinkStatus = {};
    std::optional<TranscriptionStatus> transcriptionStatus = {};
    std::optional<HistoricalSummaryStatus> historicalSummaryStatus = {};
    std::optional<entities::Call> call = {};
    std::optional<QString> audioUrl = {};
    std::optional<double> audioDuration = {};
    std::optional<bool> isSummaryNotRequested = {};
    std::optional<bool> isSummaryButtonClicked = {};
    std::optional<bool> summaryViewedOnce = {};
    std::optional<bool> isNoteLoaded = {};
  };
  CallDetailsState copyWith(const Changes& c) const {
    CallDetailsState s = *this;
    if (c.recordingLinkStatus) s.recordingLinkStatus = *c.recordingLinkStatus;
    if (c.transcriptionStatus) s.transcriptionStatus = *c.transcriptionStatus;
    if (c.historicalSummaryStatus) s.historicalSummaryStatus = *c.historicalSummaryStatus;
    if (c.call) s.call = c.call;
    if (c.audioUrl) s.audioUrl = c.audioUrl;
    if (c.audioDuration) s.audioDuration = *c.audioDuration;
    if (c.isSummaryNotRequested) s.isSummaryNotRequested = *c.isSummaryNotRequested;
    if (c.isSummaryButtonClicked) s.isSummaryButtonClicked = *c.isSummaryButtonClicked;
    if (c.summaryViewedOnce) s.summaryViewedOnce = *c.summaryViewedOnce;
    if (c.isNoteLoaded) s.isNoteLoaded = *c.isNoteLoaded;
    return s;
  }
};

}  // namespace call_details
