#pragma once
// The state holder of the CALL DETAILS / QUEUE CALL DETAILS page: loads the call (a
// deep-linked one only after the back end says the user may see it), the recording
// link of an answered call or the length of an abandoned queue call's voicemail, the
// AI summary (asked again while the back end still prepares it), the note, and keeps
// the recording, summary and transcription switches at hand for the sections. It also
// answers the home panels' transcription and historical-summary requests that arrive
// through AppBloc. Lives as long as the page.

#include "core/bloc/bloc.h"
#include "entities/auth/company.h"
#include "entities/auth/user_settings.h"
#include "entities/historical_summary.h"
#include "features/call_details/domain/call_details_repository.h"
#include "features/call_details/presentation/bloc/call_details_event.h"
#include "features/call_details/presentation/bloc/call_details_state.h"

#include <QMetaObject>
#include <QPointer>
#include <chrono>
#include <functional>

namespace bloc {
class AppBloc;
struct AppEventEnvelope;
struct AppRequestHistoricalSummaryEvent;
struct AppRequestTranscriptionEvent;
}  // namespace bloc

namespace call_details {

// The signed-in user as the state holder reads it (the process-wide UserBloc in the
// program).
struct CallDetailsUserSource {
  std::function<std::optional<auth::UserSettings>()> userSettings;
  std::function<std::optional<auth::Company>()> company;
  std::function<bool()> isAgent;
  // The stored user's id (the database's, not the token's).
  std::function<std::optional<QString>()> storedUserId;
  // FeatureRestrictions for the call summary.
  std::function<bool()> callSummaryRestricted;
  // The root navigator's view is still shown.
  std::function<bool()> rootShown;
};

struct CallDetailsPorts {
  CallDetailsUserSource user;
  std::function<void(const QString& message)> toast;
  // The progress-bar toast: message, button, its label and the button's label.
  std::function<void(const QString& message, const QString& button, const QString& label, const QString& buttonLabel)>
      progressToast;
  std::function<void(const QString& text)> copyToClipboard;
  // Seconds of a WAV recording from its header (probeWavDuration in the program).
  std::function<QCoro::Task<double>(QString url)> probeWav;
};

class CallDetailsBloc : public core::bloc::Bloc<CallDetailsState> {
 public:
  CallDetailsBloc(bloc::AppBloc* appBloc, CallDetailsUseCase useCase, CallDetailsPorts ports, QObject* parent = nullptr);
  ~CallDetailsBloc() override;

  static inline const QString kNoRecording = QStringLiteral("No recording available for this call");
  static inline const QString kSummaryRestricted =
      QStringLiteral("The Call Summary feature is not available with your company or user settings.");
  static constexpr int kRecordingTries = 6;
  static constexpr std::chrono::milliseconds kRecordingRetryDelay{200};
  static constexpr int kSummaryRetries = 3;
  static constexpr std::chrono::milliseconds kSummaryRetryDelay{4000};

  void copySummary(const QString& text);
  void checkUserPermission();
  QCoro::Task<std::optional<entities::Call>> checkIfUserAllowedToAccess(std::optional<QString> id);
  QCoro::Task<std::optional<QString>> fetchCallRecordingUrl(QString callId, int tries);
  QCoro::Task<double> getWavDuration(QString url);
  void resetSummaryVariables();

  // Read by the sections; never emitted.
  bool isUserCallRecordingEnabled = false;
  bool isCompanyCallRecordingEnabled = false;
  bool isUserCallSummaryEnabled = false;
  bool isUserCallTranscriptionEnabled = false;
  bool isRecordingAvailable = false;
  bool hasAudioDuration = false;
  bool isTranscriptionAvailable = false;
  bool isHistoricalSummaryAvailable = false;
  bool hasNoteText = false;
  bool isNoteFetched = false;
  bool isSummaryAutoRequested = false;
  int summaryRetryCount = 0;
  entities::HistoricalSummary callSummary;
  std::optional<std::vector<entities::TranscribedParagraph>> transcriptionParagraphs;
  entities::Note callNote;

 protected:
  void onClose() override;

 private:
  void registerHandlers();
  void onAppEvent(const bloc::AppEventEnvelope& e);
  QCoro::Task<> loadCallDetails(LoadCallDetailsEvent e);
  QCoro::Task<> loadCallRecording(LoadCallRecordingEvent e);
  QCoro::Task<> loadVoicemailRecording(LoadVMRecordingEvent e);
  QCoro::Task<> requestCallSummary(RequestCallSummaryEvent e);
  QCoro::Task<> loadCallNote(LoadCallNoteEvent e);
  QCoro::Task<> answerHistoricalSummary(bloc::AppRequestHistoricalSummaryEvent e);
  QCoro::Task<> answerTranscription(bloc::AppRequestTranscriptionEvent e);
  void recordingFailed(const QString& message);
  template <typename E>
  void toApp(E event);

  QPointer<bloc::AppBloc> app_;
  CallDetailsUseCase useCase_;
  CallDetailsPorts ports_;
  QMetaObject::Connection appEvents_;
};

// The paragraphs of a queue voicemail's transcription (a JSON list of paragraph maps);
// a paragraph equal to an earlier one in start, end, speaker and text is dropped.
// Throws for text that is not a JSON list.
std::vector<entities::TranscribedParagraph> voicemailParagraphs(const QString& json);

// The transcription mutation's paragraphs, each sentence reduced to its text.
std::vector<entities::TranscribedParagraph> transcriptionParagraphsOf(
    const std::vector<std::optional<graphql::TranscribedParagraph>>& paragraphs);

}  // namespace call_details
