#pragma once
// Events and states of the voicemail drops.

#include "entities/voicemail_drop.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <optional>
#include <ostream>
#include <variant>

namespace voicemail_drop {

inline const QString kSomethingWentWrong = QStringLiteral("Something went wrong");
inline const QString kSheetTitle = QStringLiteral("SELECT VM TO DROP");
inline const QString kAddEditRoute = QStringLiteral("/voicemail/add-edit-voicemail-drop");
inline const QString kViewRoute = QStringLiteral("/voicemail/view-voicemail-drop");

// One team choice of the in-call sheet: the team's name and id.
struct DropdownItemModel {
  QString label;
  QString value;
  bool operator==(const DropdownItemModel&) const = default;
};

// The content kinds of a drop or greeting, in index order.
enum class EVoicemailVariant { eMessage, eUpload, eRecord, eNone };

struct LoadVoicemailDropEvent {
  bool showDropdown = false;
};
struct ChangedDropdownTeamEvent {
  DropdownItemModel selectedTeam;
};
struct ShowVoicemailDropBottomSheetEvent {
  // The calling screen, which the sheet opens over.
  QPointer<QObject> context;
  // The live call's platform call id, or the empty text.
  QString callId;
};
struct PlayVoicemailDropEvent {
  VoicemailDrop voicemailDrop;
  QString callId;
};
struct ViewVoicemailDropDetailsEvent {
  QString vdRefKey;
};
struct DeleteVoicemailDropEvent {
  QString label;
  QString vdRefKey;
};
// The add/edit page's events.
struct AddVoicemailDropEvent {};
struct EditVoicemailDropEvent {
  QString vdRefKey;
};
struct PickAudioFileEvent {};
struct SaveVoicemailDropEvent {};
struct DeletePreviewAudioEvent {};
struct SelectVariantEvent {
  int selectedVariantIndex = 0;
};
struct AudioRecordedEvent {};
struct TTSMessageChangedEvent {
  QString message;
};
struct GenerateTTSPreviewEvent {};
struct NameChangedEvent {
  QString name;
};

struct InitialState {
  bool operator==(const InitialState&) const = default;
};
struct VoicemailDropLoadingState {
  bool operator==(const VoicemailDropLoadingState&) const = default;
};
struct VoicemailDropLoadedState {
  QList<VoicemailDrop> voicemailDrops;
  QList<DropdownItemModel> teamItems;
  QList<VoicemailDrop> sharedVoicemailDrops;
  std::optional<DropdownItemModel> selectedTeam;
  bool isLoadingShared = false;
  bool operator==(const VoicemailDropLoadedState&) const = default;
};
struct AddOrEditVoicemailDropState {
  EVoicemailVariant variant = EVoicemailVariant::eMessage;
  QString previewPath;
  bool canGeneratePreview = false;
  bool canSave = false;
  bool isRemotePreview = false;
  // A save is running: Save shows its busy indicator and takes no press.
  bool isSaving = false;
  bool operator==(const AddOrEditVoicemailDropState&) const = default;
};

// For test failure messages.
inline void PrintTo(const AddOrEditVoicemailDropState& s, std::ostream* os) {
  *os << "{variant " << static_cast<int>(s.variant) << ", \"" << s.previewPath.toStdString() << "\", generate "
      << s.canGeneratePreview << ", save " << s.canSave << ", remote " << s.isRemotePreview << ", saving " << s.isSaving << "}";
}

using VoicemailDropState =
    std::variant<InitialState, VoicemailDropLoadingState, VoicemailDropLoadedState, AddOrEditVoicemailDropState>;

inline const QString kDropLimitMessage = QStringLiteral(
    "You have reached the VM drop limit of 3. Please edit or delete the current list to add new or make changes");
inline const QString kNotMp3 = QStringLiteral("File uploaded is not a valid mp3 file");
inline const QString kTooLarge = QStringLiteral("File size is more than 5 MBs");
inline const QString kTooLong = QStringLiteral("File size is more than 5 minutes");
inline const QString kUploading = QStringLiteral("Uploading the audio...");
inline const QString kDuplicateName =
    QStringLiteral("Voicemail drop with such name already exists. Please use a different name.");
inline constexpr int kPersonalDropLimit = 3;
inline constexpr qint64 kMaxFileBytes = 5000000;
// Lengths compare in whole seconds, as a player shows them: an MP3's last frame can
// carry a 300 s recording a few milliseconds past 300 s.
inline constexpr qint64 kMaxFileSeconds = 300;
inline constexpr int kMaxNameLength = 30;
inline constexpr int kMaxMessageLength = 300;

// The variant a stored extension type opens with: "tts" the message, "wav" and "s3url"
// the recording, anything else the upload.
EVoicemailVariant getVariantFromStringType(const QString& type);

// The question before a delete: the name between double quotation marks.
inline QString deleteQuestion(const QString& label) {
  return QStringLiteral("Are you sure you want to delete \"") + label + QStringLiteral("\" voicemail drop?");
}

}  // namespace voicemail_drop
