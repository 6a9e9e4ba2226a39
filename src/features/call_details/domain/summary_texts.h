#pragma once
// The texts the transcription and historical-summary panels show and copy: a
// paragraph's sentence, its clock time after the call's start, a whole transcription
// and a list of earlier summaries as plain text.

#include "core/time/date_time.h"
#include "entities/historical_summary.h"

#include <QString>
#include <vector>

namespace call_details {

// The sentences' texts in order, joined by single blanks; a missing text counts as
// empty, and an empty text at the start is followed directly by the next one.
QString getSentence(const entities::TranscribedParagraph& paragraph);

// Whole seconds of the paragraph's start; none, negative or not a finite number gives 0.
qint64 paragraphOffsetSeconds(const entities::TranscribedParagraph& paragraph);

// The base plus the paragraph's offset, in local time, "HH:mm:ss".
QString paragraphClock(const core::DateTime& base, const entities::TranscribedParagraph& paragraph);

// The base of copied times when the call's answer time cannot be read: midnight of
// 1 January of year 0, so the times read as offsets from the start.
core::DateTime transcriptionFallbackBase();

// The answer time as the copy's base: parsed, else the fallback.
core::DateTime transcriptionBase(const std::optional<QString>& answeredAt);

// "Speaker N,  HH:mm:ss" and a line break, then the sentence, paragraphs apart by one
// empty line and no line break after the last.
QString transcriptionText(const std::vector<entities::TranscribedParagraph>& paragraphs, const core::DateTime& base);

// A summary's date as given ("dd MMMM yyyy"); empty when missing or not a date.
QString summaryDate(const entities::HistoricalSummary& summary);
// The local time ("2:07 pm") and the agent's names: "time | First Last"; a part that is
// missing is left out with its separator.
QString summaryMeta(const entities::HistoricalSummary& summary);

// Date, line feed, time and agent, line feed, summary; two line feeds between summaries.
QString historicalSummaryText(const std::vector<entities::HistoricalSummary>& summaries);

}  // namespace call_details
