#pragma once
// The one state holder of voicemail drops, app-wide for the session: the drops the user
// may use (personal and shared apart while the in-call sheet offers a team choice), the
// sheet's team, the drop played into a call, the viewed drop and the delete after its
// question. Sheets, routes, questions and toasts go through its ports.

#include "bloc/recorder/recorder_bloc.h"
#include "core/bloc/bloc.h"
#include "entities/auth/user.h"
#include "features/menu/voicemail/voicemail_drop/presentation/bloc/voicemail_drop_state.h"
#include "services/voicemail_drop_service.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

namespace voicemail_drop {

struct VoicemailDropPorts {
  // The stored user (none when nobody is stored).
  std::function<std::optional<auth::User>()> storedUser;
  std::function<void(const QString&)> toast;
  // Opens a route through the root navigator; false when it is not mounted.
  std::function<bool(const QString&)> push;
  // Opens "SELECT VM TO DROP" over the context for the call id; does not wait.
  std::function<void(QObject* context, const QString& callId)> openDropSheet;
  // The delete question with "Delete" and "Cancel": true for "Delete"; the question is
  // closed when the task ends.
  std::function<QCoro::Task<bool>(QString question)> confirmDelete;
  std::shared_ptr<services::VoicemailDropService> service;

  // The add/edit page's ports.
  // The alert with one "Ok" that closes it (the drop limit).
  std::function<void(const QString& message)> alert;
  // The toast with a progress bar ("Uploading the audio...").
  std::function<void(const QString&)> progressToast;
  // Closes the page on top (the add/edit page after a save).
  std::function<void()> pop;
  // The desktop's file dialog for one audio file: its path, or none when nothing was
  // chosen.
  std::function<QCoro::Task<std::optional<QString>>()> pickAudioFile;
  // How long a local file plays (milliseconds), or none when it cannot be played.
  std::function<QCoro::Task<std::optional<qint64>>(QString path)> probeDurationMs;
  // A new recorder holder for the page (by default the platform's recorder).
  std::function<recorder::RecorderBloc*(QObject* parent)> newRecorder;
};

class VoicemailDropBloc : public core::bloc::Bloc<VoicemailDropState> {
  Q_OBJECT
 public:
  explicit VoicemailDropBloc(VoicemailDropPorts ports, QObject* parent = nullptr);

  const QList<VoicemailDrop>& voicemailDrops() const { return voicemailDrops_; }
  const QList<VoicemailDrop>& sharedVoicemailDrops() const { return sharedVoicemailDrops_; }
  const QList<DropdownItemModel>& teamItems() const { return teamItems_; }
  const std::optional<DropdownItemModel>& selectedTeam() const { return selectedTeam_; }
  bool userIsAgent() const { return userIsAgent_; }
  const std::optional<VoicemailDrop>& viewedVoicemailDrop() const { return viewedVoicemailDrop_; }
  const QStringList& sharedTeamNames() const { return sharedTeamNames_; }
  const QString& previewPath() const { return previewPath_; }
  bool isRemotePreview() const { return isRemotePreview_; }
  EVoicemailVariant selectedVariant() const { return selectedVariant_; }
  // The add/edit page's fields.
  const QString& nameText() const { return name_; }
  const QString& messageText() const { return message_; }
  const QString& ttsContent() const { return ttsContent_; }
  const QString& audioFilePath() const { return audioFilePath_; }
  recorder::RecorderBloc* recorderBloc() const { return recorderBloc_; }
  const std::optional<VoicemailDrop>& editedVoicemailDrop() const { return editedVoicemailDrop_; }
  bool isSaving() const { return saving_; }
  // Every way out of the add/edit page ends the edit: the next save creates.
  void clearEditedVoicemailDrop() { editedVoicemailDrop_.reset(); }
  // The item label of a variant ("Text to speech", ...; the empty text for eNone).
  static QString getDropdownDisplayValue(EVoicemailVariant variant);
  const VoicemailDropPorts& ports() const { return ports_; }

 private:
  QCoro::Task<> loadVoiceMailDropList(bool showDropdown);
  QCoro::Task<> onTeamDropdownChanged(DropdownItemModel team);
  void showSheet(const ShowVoicemailDropBottomSheetEvent& e);
  QCoro::Task<> play(VoicemailDrop drop, QString callId);
  QCoro::Task<> handleViewDetails(QString vdRefKey);
  QCoro::Task<> handleDelete(QString label, QString vdRefKey);
  void emitLoaded(bool isLoadingShared);

  // The add/edit page (voicemail_drop_editing.cpp).
  void onAdd();
  QCoro::Task<> handleEditDetails(QString vdRefKey);
  void onSelectVariant(int index);
  void onNameChanged(const QString& name);
  void onMessageChanged(const QString& message);
  QCoro::Task<> onGeneratePreview();
  QCoro::Task<> pickAudioFile();
  QCoro::Task<> onAudioRecorded();
  void onDeletePreview();
  QCoro::Task<> onSave();
  QCoro::Task<bool> createVoicemailDrop();
  QCoro::Task<bool> editVoicemailDrop();
  // The MP3 address of the page's recording or chosen file, uploaded (and converted for a
  // recording); none after its toast when an upload or conversion failed.
  QCoro::Task<std::optional<QString>> uploadedAudio(services::VMDropFileExtensionType kind);
  bool processErrorsAndToasts(const std::optional<services::VoicemailDropResult>& answer);
  void resetVmDropVariables();
  void renewRecorder();
  void emitAddOrEdit(const QString& previewPath, bool canGenerate, bool canSave, bool isRemote);
  void toast(const QString& message);
  bool sharedLoading() const { return sharedPending_ != 0 && sharedPending_ == sharedGeneration_; }
  void failed(const QString& what, const QString& why);

  VoicemailDropPorts ports_;
  QList<VoicemailDrop> voicemailDrops_;
  QList<VoicemailDrop> sharedVoicemailDrops_;
  QList<DropdownItemModel> teamItems_;
  std::optional<DropdownItemModel> selectedTeam_;
  bool userIsAgent_ = false;
  EVoicemailVariant selectedVariant_ = EVoicemailVariant::eMessage;
  QString previewPath_;
  bool isRemotePreview_ = false;
  std::optional<VoicemailDrop> viewedVoicemailDrop_;
  QString name_;
  QString message_;
  QString ttsContent_;
  QString audioFilePath_;
  QPointer<recorder::RecorderBloc> recorderBloc_;
  std::optional<VoicemailDrop> editedVoicemailDrop_;
  bool saving_ = false;
  quint64 pickGeneration_ = 0;
  QStringList sharedTeamNames_;
  // Each load takes the next list number and each load or team change the next shared
  // number; an answer counts only while its number is the newest, so a slow answer
  // never mixes into a newer one's lists.
  quint64 listGeneration_ = 0;
  quint64 sharedGeneration_ = 0;
  quint64 viewGeneration_ = 0;
  // The shared number of the team change still waiting for its answer, or 0.
  quint64 sharedPending_ = 0;
};

}  // namespace voicemail_drop
