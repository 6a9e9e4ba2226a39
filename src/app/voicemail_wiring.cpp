/*
 * Builds the voicemail inbox that belongs to a home screen, and the dialog that reports a finished
 * download. Installing registers a hook with the router; a shell frame passed to that hook gets a
 * bloc wired to its own service, data sources, repository and use cases, with the frame as its
 * parent. The latest bloc is remembered in one process-wide guarded pointer, which the getter
 * reads. The ports given to the bloc carry the dialog's factory and a check that the home screen
 * still exists.
 */
#include "app/voicemail_wiring.h"

#include "app/audio_player_wiring.h"

#include "app/app_router.h"

#include "app_storage/app_storage.h"
#include "bloc/nav_manager.h"
#include "components/app_alert_dialog.h"
#include "components/app_button.h"
#include "components/widget_view.h"
#include "features/calls/voicemail/data/data_sources/voicemail_local_data_source.h"
#include "features/calls/voicemail/data/data_sources/voicemail_remote_data_source.h"
#include "features/calls/voicemail/data/repositories/voicemail_repository_impl.h"
#include "features/calls/voicemail/presentation/bloc/voicemail_bloc.h"
#include "services/voicemail_service.h"

#include <QPointer>

namespace app {

namespace {
// The guarded pointer turns null by itself when the bloc is deleted, so closing the home screen
// needs no detach step. Attaching to a second frame replaces the first entry here without touching
// the first bloc.
QPointer<voicemail::VoicemailBloc>& current() {
  static QPointer<voicemail::VoicemailBloc> bloc;
  return bloc;
}
}  // namespace

voicemail::VoicemailBloc* shellVoicemailBloc() { return current().data(); }

QWidget* downloadCompleteDialog(const voicemail::DownloadCompleteActions& actions, QWidget* parent) {
  auto* show = AppButton::primary(actions.showFile, QStringLiteral("Show File"));
  show->setObjectName(QStringLiteral("showFile"));
  auto* cancel = AppButton::secondaryDark(actions.dismiss, QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("cancel"));
  AppAlertDialog::Options o;
  o.title = QStringLiteral("Download Complete");
  o.message = QStringLiteral("Your voicemail has been downloaded successfully.");
  o.actions = {show, cancel};
  o.onClose = actions.dismiss;
  auto* d = new AppAlertDialog(std::move(o), parent);
  d->setObjectName(QStringLiteral("downloadComplete"));
  return d;
}

core::navigation::ViewRef downloadCompleteView(voicemail::DownloadCompleteActions actions) {
  // The actions are captured by value because the widget is made later, when the host calls with a
  // parent.
  return ui::viewOf([actions](QWidget* parent) -> QWidget* { return downloadCompleteDialog(actions, parent); });
}

voicemail::VoicemailBlocPorts voicemailInboxPorts(QWidget* home) {
  // The inbox has a service of its own for links and counts.
  voicemail::VoicemailBlocPorts ports = voicemail::VoicemailBlocPorts::standard(
      std::make_shared<services::VoicemailService>(app_storage::AppStorage::instance()));
  QPointer<QWidget> view(home);
  // Asked possibly after the home screen is gone, so it looks through the guarded pointer and then
  // answers false.
  ports.context.mounted = [view] { return !view.isNull(); };
  ports.context.appBloc = [] { return bloc::nav::appBloc(); };
  ports.downloadCompleteDialog = downloadCompleteView;
  return ports;
}

voicemail::VoicemailBloc* attachVoicemailInbox(QWidget* home) {
  using namespace voicemail;
  app_storage::AppStorage& storage = app_storage::AppStorage::instance();
  // This service instance feeds the repository; the ports make a separate one for themselves.
  auto service = std::make_shared<services::VoicemailService>(storage);
  auto remote = std::make_shared<VoicemailRemoteDataSourceImpl>(service, storage);
  auto local = std::make_shared<VoicemailLocalDataSourceImpl>(storage);
  auto repository = std::make_shared<VoicemailRepositoryImpl>(remote, local);

  auto* inbox = new VoicemailBloc(voicemailInboxPorts(home), VoicemailDeleteUseCase(repository), VoicemailGetUseCase(repository),
                                  VoicemailMarkReadUseCase(repository), VoicemailSyncUseCase(repository), home);
  inbox->setObjectName(QStringLiteral("voicemailBloc"));
  current() = inbox;
  return inbox;
}

void installVoicemailInbox() {
  static bool installed = false;
  // A second hook would attach two inboxes to the same frame.
  if (installed) return;
  installed = true;
  installAudioPlayer();
  AppRouter::addShellFrameHook([](QWidget* frame) { attachVoicemailInbox(frame); });
}

}  // namespace app
