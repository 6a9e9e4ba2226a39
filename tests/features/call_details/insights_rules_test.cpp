// The INSIGHTS box's rules: the summary area by the page's three flags, and when each
// of the three links works (a 0-second recording, a missed call, each switch).

#include "features/call_details/domain/insights_rules.h"

#include <gtest/gtest.h>

using namespace call_details;

namespace {

// Leaving out interactionId makes an own call. An empty string is not the same as leaving it out:
// the last row of the link table passes one, and that missed call is treated as a queue call.
entities::Call call(const char* status, std::optional<QString> interactionId = std::nullopt) {
  entities::Call c;
  c.id = QStringLiteral("ucd-1");
  c.status = QString::fromLatin1(status);
  c.interactionId = std::move(interactionId);
  return c;
}

// The starting point for the link table, where most rows switch off one flag to show its effect
// alone. The flags for an available transcription and historical summary stay at their defaults,
// so the links begin with their "Request" texts.
InsightsFlags allOn() {
  InsightsFlags f;
  f.isRecordingAvailable = true;
  f.isUserCallRecordingEnabled = true;
  f.hasAudioDuration = true;
  f.isUserCallSummaryEnabled = true;
  f.isUserCallTranscriptionEnabled = true;
  f.companyCallSummaryEnabled = true;
  return f;
}

TEST(InsightsRules, SummaryAreaTable) {
  struct Row {
    bool notRequested, clicked, viewedOnce;
    SummaryArea shown;
  };
  // The flags are weighed in order. Once a summary is requested (notRequested false) it is shown
  // whatever the others say. Before that, a click means processing even if it was viewed once, and
  // viewedOnce only chooses between the two links.
  const Row rows[] = {
      {true, true, false, SummaryArea::processing},   {true, true, true, SummaryArea::processing},
      {true, false, false, SummaryArea::requestLink}, {true, false, true, SummaryArea::viewLink},
      {false, false, false, SummaryArea::summary},    {false, true, true, SummaryArea::summary},
  };
  for (const Row& r : rows) EXPECT_EQ(summaryArea(r.notRequested, r.clicked, r.viewedOnce), r.shown);
}

TEST(InsightsRules, LinkEnabling) {
  struct Row {
    const char* name;
    entities::Call call;
    std::function<void(InsightsFlags&)> change;
    bool summary, transcription, historical;
  };
  // Summary and transcription both need a recording, a length and the user's recording switch. The
  // company switch closes the summary and historical links but leaves transcription open. The
  // historical link takes no call, so a missed call does not affect it. For a missed call with an
  // interaction id, an available recording alone opens the transcription link, even with its user
  // switch and the length off.
  const Row rows[] = {
      {"everything on", call("COMPLETED"), [](InsightsFlags&) {}, true, true, true},
      {"length 0", call("COMPLETED"), [](InsightsFlags& f) { f.hasAudioDuration = false; }, false, false, true},
      {"missed own call", call("MISSED"), [](InsightsFlags&) {}, false, false, true},
      {"no recording", call("COMPLETED"), [](InsightsFlags& f) { f.isRecordingAvailable = false; }, false, false, true},
      {"user recording off", call("COMPLETED"), [](InsightsFlags& f) { f.isUserCallRecordingEnabled = false; }, false,
       false, true},
      {"user summary off", call("COMPLETED"), [](InsightsFlags& f) { f.isUserCallSummaryEnabled = false; }, false, true,
       false},
      {"company summary off", call("COMPLETED"), [](InsightsFlags& f) { f.companyCallSummaryEnabled = false; }, false,
       true, false},
      {"user transcription off", call("COMPLETED"), [](InsightsFlags& f) { f.isUserCallTranscriptionEnabled = false; },
       true, false, true},
      {"answered queue call", call("COMPLETED", QStringLiteral("int-1")), [](InsightsFlags&) {}, true, true, true},
      {"abandoned queue call, recording only", call("MISSED", QStringLiteral("int-1")),
       [](InsightsFlags& f) { f = InsightsFlags{}, f.isRecordingAvailable = true; }, false, true, false},
      {"missed with an empty interaction id", call("MISSED", QString()),
       [](InsightsFlags& f) { f = InsightsFlags{}, f.isRecordingAvailable = true; }, false, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    InsightsFlags f = allOn();
    // Works on a fresh copy for each row, so a row may replace the whole set without affecting the
    // next.
    r.change(f);
    EXPECT_EQ(summaryLink(r.call, f, false).enabled, r.summary);
    EXPECT_EQ(transcriptionLink(r.call, f).enabled, r.transcription);
    EXPECT_EQ(historicalSummaryLink(f).enabled, r.historical);
  }
}

TEST(InsightsRules, LinkTexts) {
  InsightsFlags f = allOn();
  // The trailing spaces belong to the link text and are compared exactly. The transcription link
  // has none.
  EXPECT_EQ(summaryLink(call("COMPLETED"), f, false).text, QStringLiteral("Request Summary    "));
  EXPECT_EQ(summaryLink(call("COMPLETED"), f, true).text, QStringLiteral("View Summary    "));
  EXPECT_EQ(transcriptionLink(call("COMPLETED"), f).text, QStringLiteral("Request Transcription"));
  EXPECT_EQ(historicalSummaryLink(f).text, QStringLiteral("Request historical summaries    "));
  f.isTranscriptionAvailable = true;
  f.isHistoricalSummaryAvailable = true;
  EXPECT_EQ(transcriptionLink(call("COMPLETED"), f).text, QStringLiteral("View Transcription"));
  EXPECT_EQ(historicalSummaryLink(f).text, QStringLiteral("View historical summaries    "));
  f.isTranscriptionAvailable = false;
  // A missed call with an interaction id reads "View" although no transcription is marked as
  // available.
  EXPECT_EQ(transcriptionLink(call("MISSED", QStringLiteral("i")), f).text, QStringLiteral("View Transcription"));
  EXPECT_EQ(summaryBoxText(std::nullopt), QStringLiteral("Call summary not found"));
  EXPECT_EQ(summaryBoxText(QString()), QStringLiteral("Call summary not found"));
  // Markup comes back unchanged, so whatever shows this text receives the tags as they are.
  EXPECT_EQ(summaryBoxText(QStringLiteral("<b>x</b>")), QStringLiteral("<b>x</b>"));
}

}  // namespace
