/*
 * Carries the traffic between the greeting tab and its bloc: user actions become the event
 * structs, and the bloc answers with one of the three alternatives of VoicemailGreetingState,
 * which the tab reads to draw itself. The states compare by value, so a field added to the loaded
 * state also takes part in the tab's decision whether to rebuild its body.
 */
#pragma once
// Events and states of the voicemail greeting.

#include "features/menu/voicemail/voicemail_drop/presentation/bloc/voicemail_drop_state.h"

#include <QString>
#include <variant>

namespace voicemail_greeting {

using voicemail_drop::EVoicemailVariant;

inline const QString kSomethingWentWrong = QStringLiteral("Something went wrong");
inline const QString kGenerating = QStringLiteral("Generating message from text...");
inline const QString kNotMp3 = QStringLiteral("File uploaded is not a valid mp3 file");
inline const QString kUploadingVoicemail = QStringLiteral("Uploading voicemail...");
inline const QString kUploadError = QStringLiteral("There was an error while uploading the audio file");
inline const QString kUploadingAudio = QStringLiteral("Uploading the audio...");
inline const QString kVoicemailSaved = QStringLiteral("Voicemail saved");
// The tab sets this as the input's maximum length.
inline constexpr int kMaxMessageLength = 300;

struct LoadVoicemailGreetingEvent {};
struct ToggleVoicemailToEmailEvent {
  bool voicemailToEmailEnabled = false;
};
struct SelectVoicemailGreetingVariantEvent {
  // Follows the order of VoicemailGreetingTab::kindItems(): 0 is text to speech, 1 upload, 2
  // recording.
  int selectedVariantIndex = 0;
};
struct PickAudioFileEvent {};
struct TTSMessageChangedEvent {
  QString value;
};
struct GenerateTTSEvent {};
struct DeleteVoicemailGreetingEvent {};
struct SaveRecordedAudioEvent {};
struct DeleteRecordedFileEvent {};
struct AudioRecordedEvent {};

struct InitialState {
  bool operator==(const InitialState&) const = default;
};
struct VoicemailGreetingLoadingState {
  bool operator==(const VoicemailGreetingLoadingState&) const = default;
};
struct VoicemailGreetingLoadedState {
  bool voicemailToEmailEnabled = false;
  EVoicemailVariant selectedVariant = EVoicemailVariant::eMessage;
  QString audioLink;
  bool canGenerate = false;
  QString greetingUrl;
  // Decides whether the recorder's Save button has an action; a change of this field alone does
  // not rebuild the tab's body.
  bool isAudioRecorded = false;
  // While true, the tab keeps its blur layer over the window.
  bool isSavingSetting = false;
  bool operator==(const VoicemailGreetingLoadedState&) const = default;
};

using VoicemailGreetingState = std::variant<InitialState, VoicemailGreetingLoadingState, VoicemailGreetingLoadedState>;

// The key with its last three characters replaced by "mp3".
inline QString changeFileExtension(const QString& key) { return key.left(qMax<qsizetype>(0, key.size() - 3)) + QStringLiteral("mp3"); }

}  // namespace voicemail_greeting
