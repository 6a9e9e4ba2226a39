#pragma once
// A scripted call details repository on the time seam: each operation answers from a
// queue the test fills (or a default), after its own delay, and records when it was
// asked and with what.

#include "core/time/clock.h"
#include "features/call_details/domain/call_details_repository.h"
#include "features/call_details/presentation/bloc/call_details_bloc.h"

#include <deque>
#include <stdexcept>
#include <variant>

namespace call_details::testing {

using namespace std::chrono_literals;

class ScriptedRepository final : public CallDetailsRepository {
 public:
  // Access checks.
  std::optional<entities::Call> ownAccess;
  std::optional<entities::Call> queueAccess;
  core::time::Millis accessDelay{100};
  int accessStarted = 0;
  int accessFinished = 0;
  int accessFinishedWhenSecondStarted = -1;
  // getCallDetails.
  std::optional<entities::Call> details;
  int detailsRequests = 0;
  // Recording links, one answer per request, then none.
  std::deque<std::optional<QString>> recordingAnswers;
  std::vector<qint64> recordingTimes;
  // Summaries: a summary or a failure text, one per request; then the last again.
  std::deque<std::variant<entities::HistoricalSummary, QString>> summaryAnswers;
  std::vector<qint64> summaryTimes;
  core::time::Millis summaryDelay{0};
  // History of summaries.
  std::vector<entities::HistoricalSummary> history;
  std::optional<SummaryFilter> lastFilter;
  // Transcription.
  std::optional<graphql::MutationTranscriptionResult> transcription;
  // Notes.
  std::optional<entities::Note> note;
  core::time::Millis noteDelay{0};

  QCoro::Task<std::optional<entities::Call>> getCallDetails(CallDetailsArguments) override {
    ++detailsRequests;
    std::optional<entities::Call> copy = details;
    co_return copy;
  }
  QCoro::Task<std::optional<entities::Call>> isCallDetailsAccessibleByUser(QString) override {
    auto answer = co_await access();
    std::optional<entities::Call> copy = answer ? ownAccess : std::nullopt;
    co_return copy;
  }
  QCoro::Task<std::optional<entities::Call>> isQueueCallDetailsAccessibleByUser(QString) override {
    auto answer = co_await access();
    std::optional<entities::Call> copy = answer ? queueAccess : std::nullopt;
    co_return copy;
  }
  QCoro::Task<std::optional<QString>> getCallRecordingUrl(QString) override {
    recordingTimes.push_back(core::time::monotonicMillis());
    if (recordingAnswers.empty()) co_return std::nullopt;
    auto next = recordingAnswers.front();
    recordingAnswers.pop_front();
    co_return next;
  }
  QCoro::Task<entities::HistoricalSummary> getCallSummary(SummaryRequest) override {
    summaryTimes.push_back(core::time::monotonicMillis());
    if (summaryDelay.count() > 0) co_await core::time::sleep(summaryDelay);
    if (summaryAnswers.empty()) throw std::runtime_error("no summary scripted");
    auto next = summaryAnswers.front();
    if (summaryAnswers.size() > 1) summaryAnswers.pop_front();
    if (const auto* text = std::get_if<QString>(&next)) throw std::runtime_error(text->toStdString());
    co_return std::get<entities::HistoricalSummary>(next);
  }
  QCoro::Task<std::vector<entities::HistoricalSummary>> getHistoricalSummary(SummaryFilter filter) override {
    lastFilter = filter;
    // A copy: QCoro moves from what co_return names.
    std::vector<entities::HistoricalSummary> copy = history;
    co_return copy;
  }
  QCoro::Task<std::optional<graphql::MutationTranscriptionResult>> getTranscription(QString) override {
    std::optional<graphql::MutationTranscriptionResult> copy = transcription;
    co_return copy;
  }
  QCoro::Task<entities::Note> getCallNotes(QString sessionId) override {
    if (noteDelay.count() > 0) co_await core::time::sleep(noteDelay);
    if (note) {
      entities::Note copy = *note;
      co_return copy;
    }
    entities::Note empty;
    empty.sessionId = sessionId;
    co_return empty;
  }

 private:
  QCoro::Task<bool> access() {
    if (++accessStarted == 2) accessFinishedWhenSecondStarted = accessFinished;
    co_await core::time::sleep(accessDelay);
    ++accessFinished;
    co_return true;
  }
};

inline entities::HistoricalSummary summaryWith(const QString& status, const QString& text = {}) {
  entities::HistoricalSummary s;
  s.status = entities::Status{status};
  if (!text.isEmpty()) s.summary = text;
  return s;
}

// The signed-in user as the page's holder reads it: the switches as they stand when read
// (a test may change them), an agent with the given id, no restriction, the root shown.
inline CallDetailsUserSource userSource(const auth::UserSettings* settings, const auth::Company* company,
                                        QString userId = QStringLiteral("me-1")) {
  CallDetailsUserSource u;
  u.userSettings = [settings] { return std::optional<auth::UserSettings>(*settings); };
  u.company = [company] { return std::optional<auth::Company>(*company); };
  u.isAgent = [] { return true; };
  u.storedUserId = [userId] { return std::optional<QString>(userId); };
  u.callSummaryRestricted = [] { return false; };
  u.rootShown = [] { return true; };
  return u;
}

// Call recording on for the user and the company, the AI summary and transcription for the user.
inline void switchesOn(auth::UserSettings& settings, auth::Company& company) {
  settings.callRecording = auth::UserPermissionSetting{true};
  settings.callSummary = auth::UserPermissionSetting{true};
  settings.callTranscription = auth::UserPermissionSetting{true};
  auth::Settings companySettings;
  companySettings.callRecording = auth::CompanySetting{true};
  company.settings = companySettings;
}

// An inbound call of the user Robin Demo (1001) with the echo test (600): 65 s from
// 14:02:10 local on 4 March 2025, its contact mapped to "contact-9".
inline entities::Call echoCall(const QString& status = QStringLiteral("COMPLETED")) {
  entities::Call c;
  c.id = QStringLiteral("ucd-7");
  c.callId = QStringLiteral("sess-7");
  c.typeName = QStringLiteral("ExternalCall");
  c.status = status;
  c.direction = QStringLiteral("INBOUND");
  c.calleeName = QStringLiteral("Echo test");
  c.calleePhoneNumber = QStringLiteral("600");
  c.callerName = QStringLiteral("Robin Demo");
  c.callerPhoneNumber = QStringLiteral("1001");
  c.userId = QStringLiteral("me-1");
  c.duration = entities::Number(qint64(65));
  c.createdAt = core::DateTime::local(2025, 3, 4, 14, 2, 10);
  c.answeredAt = QStringLiteral("2025-03-04T14:02:10");
  queue_call::ContactMapping mapping;
  mapping.contactId = QStringLiteral("contact-9");
  c.contactMapping = mapping;
  return c;
}

// One paragraph of one sentence.
inline entities::TranscribedParagraph paragraphOf(double start, qint64 speaker, const QString& text) {
  entities::TranscribedParagraph p;
  p.start = start;
  p.speaker = speaker;
  p.sentences.emplace();
  p.sentences->push_back(entities::TranscribedSentence{text});
  return p;
}

}  // namespace call_details::testing
