#pragma once
// The one state holder of voicemail drops, app-wide for the session: the drops the user
// may use (personal and shared apart while the in-call sheet offers a team choice), the
// sheet's team, the drop played into a call, the viewed drop and the delete after its
// question. Sheets, routes, questions and toasts go through its ports.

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
  const VoicemailDropPorts& ports() const { return ports_; }

 private:
  QCoro::Task<> loadVoiceMailDropList(bool showDropdown);
  QCoro::Task<> onTeamDropdownChanged(DropdownItemModel team);
  void showSheet(const ShowVoicemailDropBottomSheetEvent& e);
  QCoro::Task<> play(VoicemailDrop drop, QString callId);
  QCoro::Task<> handleViewDetails(QString vdRefKey);
  QCoro::Task<> handleDelete(QString label, QString vdRefKey);
  void emitLoaded(bool isLoadingShared);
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
