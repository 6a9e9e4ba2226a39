/*
 * Turns transcription paragraphs and earlier call summaries into plain text. A paragraph's start
 * is reduced to whole seconds, added to a base time and printed as a clock; transcriptionText puts
 * that clock on a speaker line above the joined sentences. A list of summaries is built in a
 * similar way, from a date line, a line with time and agent, and the summary itself. Nothing is
 * kept between calls.
 */
#include "features/call_details/domain/summary_texts.h"

#include "utils/formatter.h"

#include <cmath>

namespace call_details {

QString getSentence(const entities::TranscribedParagraph& paragraph) {
  QString out;
  if (!paragraph.sentences) return out;
  for (const auto& s : *paragraph.sentences) {
    // Only an empty result skips the blank, so a missing text further on still adds one: "a",
    // missing, "b" gives "a", two blanks, "b".
    const QString text = s && s->text ? *s->text : QString();
    if (out.isEmpty()) {
      out = text;
    } else {
      out += u' ' + text;
    }
  }
  return out;
}

qint64 paragraphOffsetSeconds(const entities::TranscribedParagraph& paragraph) {
  if (!paragraph.start) return 0;
  const double start = *paragraph.start;
  // Must come before the cast, because converting NaN or infinity to an integer is undefined. 12.9
  // gives 12 and -3 gives 0.
  if (!std::isfinite(start) || start < 0) return 0;
  return qint64(std::floor(start));
}

QString paragraphClock(const core::DateTime& base, const entities::TranscribedParagraph& paragraph) {
  // A base of 14:59:50 local time and a start of 15.7 give 15:00:05.
  const core::DateTime at = base.add(std::chrono::seconds(paragraphOffsetSeconds(paragraph))).toLocal();
  return QString::asprintf("%02d:%02d:%02d", at.hour(), at.minute(), at.second());
}

core::DateTime transcriptionFallbackBase() { return core::DateTime::local(0, 1, 1); }

core::DateTime transcriptionBase(const std::optional<QString>& answeredAt) {
  if (answeredAt)
    if (auto parsed = core::DateTime::tryParse(*answeredAt)) return *parsed;
  return transcriptionFallbackBase();
}

QString transcriptionText(const std::vector<entities::TranscribedParagraph>& paragraphs, const core::DateTime& base) {
  QString out;
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    const auto& p = paragraphs[i];
    const QString speaker = p.speaker ? QString::number(*p.speaker) : QString();
    out += QStringLiteral("Speaker ") + speaker + QStringLiteral(",  ") + paragraphClock(base, p) + u'\n';
    out += getSentence(p);
    if (i + 1 < paragraphs.size()) out += QStringLiteral("\n\n");
  }
  return out;
}

QString summaryDate(const entities::HistoricalSummary& summary) {
  return utils::Formatter::dateFormatWithDateMonthYear(summary.createdAt.value_or(QString()));
}

QString summaryMeta(const entities::HistoricalSummary& summary) {
  QString time;
  const QString at = summary.createdAt.value_or(QString());
  // Parsed first so that an unreadable time stays empty and is left out below together with its
  // separator.
  if (core::DateTime::tryParse(at)) time = utils::Formatter::timeFormat12h(at);
  QStringList names;
  if (summary.agent) {
    if (!summary.agent->firstName.value_or(QString()).isEmpty()) names << *summary.agent->firstName;
    if (!summary.agent->lastName.value_or(QString()).isEmpty()) names << *summary.agent->lastName;
  }
  QStringList parts;
  if (!time.isEmpty()) parts << time;
  if (!names.isEmpty()) parts << names.join(u' ');
  return parts.join(QStringLiteral(" | "));
}

QString historicalSummaryText(const std::vector<entities::HistoricalSummary>& summaries) {
  QString out;
  for (std::size_t i = 0; i < summaries.size(); ++i) {
    const auto& s = summaries[i];
    out += summaryDate(s) + u'\n' + summaryMeta(s) + u'\n' + s.summary.value_or(QString());
    if (i + 1 < summaries.size()) out += QStringLiteral("\n\n");
  }
  return out;
}

}  // namespace call_details
