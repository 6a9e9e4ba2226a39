/*
 * Decides what the insights section shows: which summary area appears, the wording of each link
 * and whether it can be used. The functions are pure and depend only on their arguments. A link's
 * text and its enabled state are worked out separately, so a disabled link still has its full
 * wording.
 */
#include "features/call_details/domain/insights_rules.h"

namespace call_details {

// The order of the tests matters: a requested summary wins over both other flags, and a click wins
// over an earlier view. Example: not requested, not clicked but viewed once gives viewLink.
SummaryArea summaryArea(bool isSummaryNotRequested, bool isSummaryButtonClicked, bool summaryViewedOnce) {
  if (!isSummaryNotRequested) return SummaryArea::summary;
  if (isSummaryButtonClicked) return SummaryArea::processing;
  return summaryViewedOnce ? SummaryArea::viewLink : SummaryArea::requestLink;
}

InsightsLink summaryLink(const entities::Call& call, const InsightsFlags& f, bool summaryViewedOnce) {
  const QString text = (summaryViewedOnce ? QStringLiteral("View Summary") : QStringLiteral("Request Summary")) +
                       QStringLiteral("    ");
  const bool enabled = !call.isMissed() && f.isRecordingAvailable && f.isUserCallRecordingEnabled && f.hasAudioDuration &&
                       f.companyCallSummaryEnabled && f.isUserCallSummaryEnabled;
  return {text, enabled};
}

// The missed-call case has to come first, since the general rule below disables every missed call.
InsightsLink transcriptionLink(const entities::Call& call, const InsightsFlags& f) {
  // An interaction id, even an empty one, on a missed call: the queue voicemail's.
  if (call.interactionId && call.isMissed()) return {QStringLiteral("View Transcription"), f.isRecordingAvailable};
  const QString text = (f.isTranscriptionAvailable ? QStringLiteral("View") : QStringLiteral("Request")) +
                       QStringLiteral(" Transcription");
  const bool enabled = !call.isMissed() && f.isRecordingAvailable && f.isUserCallRecordingEnabled && f.hasAudioDuration &&
                       f.isUserCallTranscriptionEnabled;
  return {text, enabled};
}

// Needs no recording and no call, only the two summary settings.
InsightsLink historicalSummaryLink(const InsightsFlags& f) {
  const QString text = (f.isHistoricalSummaryAvailable ? QStringLiteral("View") : QStringLiteral("Request")) +
                       QStringLiteral(" historical summaries    ");
  return {text, f.isUserCallSummaryEnabled && f.companyCallSummaryEnabled};
}

// An absent summary and an empty one read the same.
QString summaryBoxText(const std::optional<QString>& summary) {
  const QString text = summary.value_or(QString());
  return text.isEmpty() ? QStringLiteral("Call summary not found") : text;
}

}  // namespace call_details
