#pragma once
// What the INSIGHTS box shows and which of its links work, from the call, the page's
// state and the switches of the user and the company. A link that is off still takes
// taps; its handler asks the same rule again and does nothing.

#include "entities/call.h"

#include <QString>

namespace call_details {

struct InsightsFlags {
  bool isRecordingAvailable = false;
  bool isUserCallRecordingEnabled = false;
  bool hasAudioDuration = false;
  bool isUserCallSummaryEnabled = false;
  bool isUserCallTranscriptionEnabled = false;
  bool isTranscriptionAvailable = false;
  bool isHistoricalSummaryAvailable = false;
  bool companyCallSummaryEnabled = false;  // the company's callSummary setting
};

struct InsightsLink {
  QString text;
  bool enabled = false;
  friend bool operator==(const InsightsLink&, const InsightsLink&) = default;
};

enum class SummaryArea { processing, requestLink, viewLink, summary };

SummaryArea summaryArea(bool isSummaryNotRequested, bool isSummaryButtonClicked, bool summaryViewedOnce);

// "Request Summary" / "View Summary" (followed by four blanks).
InsightsLink summaryLink(const entities::Call& call, const InsightsFlags& f, bool summaryViewedOnce);
// "Request Transcription" / "View Transcription"; an abandoned queue call's "View Transcription".
InsightsLink transcriptionLink(const entities::Call& call, const InsightsFlags& f);
// "Request historical summaries    " / "View historical summaries    ".
InsightsLink historicalSummaryLink(const InsightsFlags& f);

// The summary box's text: the summary, or "Call summary not found".
QString summaryBoxText(const std::optional<QString>& summary);

}  // namespace call_details
