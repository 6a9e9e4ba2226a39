#pragma once
// Events and states of the voicemail drops.

#include "features/menu/voicemail/voicemail_drop/domain/voicemail_drop.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <optional>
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
  bool operator==(const AddOrEditVoicemailDropState&) const = default;
};

using VoicemailDropState =
    std::variant<InitialState, VoicemailDropLoadingState, VoicemailDropLoadedState, AddOrEditVoicemailDropState>;

// The question before a delete: the name between double quotation marks.
inline QString deleteQuestion(const QString& label) {
  return QStringLiteral("Are you sure you want to delete \"") + label + QStringLiteral("\" voicemail drop?");
}

}  // namespace voicemail_drop
