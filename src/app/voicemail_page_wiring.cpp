/*
 * Builds the three voicemail pages for the router and the ports through which they and the
 * greeting holder reach the user session, the recorder, the player, the file dialog and the audio
 * cache. Each visit to a route makes a new page with fresh ports, while the drop holder is the one
 * shared by the root view. Questions and choices that wait for the user are coroutines, so the
 * event loop keeps running meanwhile. The file dialog and the recorder made here also serve the
 * drop holder's ports.
 */
#include "app/voicemail_page_wiring.h"

#include "app/app_router.h"
#include "app/audio_player_wiring.h"
#include "app/root_view.h"
#include "app/settings_wiring.h"
#include "app/voicemail_drop_wiring.h"
#include "bloc/user_bloc.h"
#include "cache/audio_cache.h"
#include "components/app_button.h"
#include "components/app_message.h"
#include "components/app_pages.h"
#include "components/dialog_layer.h"
#include "core/navigation/navigator.h"
#include "features/menu/voicemail/pages/presentation/voicemail_screen.h"
#include "features/menu/voicemail/voicemail_drop/presentation/pages/add_edit_voicemail_drop_details.h"
#include "features/menu/voicemail/voicemail_drop/presentation/pages/voicemail_drop_details.h"
#include "features/menu/voicemail/voicemail_greeting/data/greeting_file.h"
#include "loggers/log_output.h"
#include "platform/media_player/kq_media_player.h"
#include "segment_events/analytics_service.h"
#include "services/user_service.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

namespace app {

QCoro::Task<std::optional<QString>> pickAudioFileDialog() {
  // The dialog is a child of the overlay widget and can be deleted with it during the wait. The
  // guarded pointer shows that, so it is tested again before each later use.
  QPointer<QFileDialog> dialog = new QFileDialog(RootView::overlayContext(), QStringLiteral("Choose an audio file"),
                                                 QDir::homePath(), QStringLiteral("Audio files (*.mp3 *.MP3);;All files (*)"));
  dialog->setObjectName(QStringLiteral("audioFileDialog"));
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  // Not deleted on close: the answer is read from it after the close, then it goes.
  dialog->open();
  const int result = co_await qCoro(dialog.data(), &QDialog::finished);
  std::optional<QString> chosen;
  // A cancelled dialog, an empty selection or a dialog that is gone all give no value, so the
  // caller needs only one test.
  if (dialog && result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) chosen = dialog->selectedFiles().first();
  if (dialog) dialog->deleteLater();
  co_return chosen;
}

// The ports are filled with functions, so the microphone is read from the settings when the
// recorder asks for it and not fixed here.
recorder::RecorderBloc* programRecorderBloc(QObject* parent) {
  recorder::RecorderPorts ports;
  ports.createRecorder = [] { return platform::recorder::createAudioRecorder(); };
  ports.recordingsFolder = [] { return recorder::recordingsFolder(); };
  ports.toast = [](const QString& message) { ::showToast(RootView::overlayContext(), message); };
  ports.chosenInput = [] { return chosenMicrophone(); };
  return new recorder::RecorderBloc(ports, parent);
}

// True only when a cached entry was found and removed. A missing folder, a link that was never
// cached and a failed removal all give false, and only the console line tells them apart.
bool removeCachedCopy(const QString& who, const QString& link) {
  // It holds the name by reference, which is sound because it is called only within this function.
  auto line = [&who](const QString& text) { loggers::printWrapped(who + QStringLiteral(": ") + text); };
  if (!QFileInfo(audio_cache::folder()).isDir()) {
    line(QStringLiteral("Cache directory does not exist."));
    return false;
  }
  const QUrl url(link);
  // The player keeps a link under one exact name; only that entry goes.
  const std::optional<QString> cached = audio_cache::lookUp(url);
  if (!cached) {
    line(QStringLiteral("File not found in cache."));
    return false;
  }
  if (!audio_cache::remove(url)) {
    line(QStringLiteral("Error while deleting the cached file: ") + *cached);
    return false;
  }
  line(QStringLiteral("File deleted which was found in cache: ") + *cached);
  return true;
}

voicemail_greeting::VoicemailGreetingPorts programVoicemailGreetingPorts() {
  voicemail_greeting::VoicemailGreetingPorts ports;
  ports.storedUser = []() -> std::optional<auth::User> {
    auto* users = bloc::UserBloc::instance();
    return users ? users->storedUser() : std::nullopt;
  };
  // The change is sent to the user holder as an event, so the session's own state is updated by
  // its owner; without a holder it is dropped.
  ports.updateUser = [](const graphql::User& user) {
    if (auto* users = bloc::UserBloc::instance()) users->add(bloc::OnUpdateUserEvent{user});
  };
  ports.fetchUser = []() -> QCoro::Task<std::optional<graphql::User>> {
    // The service lives in the coroutine's frame, so it lasts until the awaited fetch has
    // finished.
    services::UserService service;
    co_return co_await service.fetchUser();
  };
  ports.progressToast = [](const QString& message, bool withProgress) {
    ProgressToastOptions o;
    o.showProgressIndicator = withProgress;
    AppMessage::showProgressBarToast(message, o);
  };
  ports.pickAudioFile = [] { return pickAudioFileDialog(); };
  ports.readBase64 = [](QString path) { return voicemail_greeting::readFileBase64(std::move(path)); };
  ports.newRecorder = [](QObject* parent) { return programRecorderBloc(parent); };
  ports.service = std::make_shared<services::VoicemailGreetingService>();
  return ports;
}

voicemail_drop::VoicemailPagePorts programVoicemailPagePorts() {
  voicemail_drop::VoicemailPagePorts ports;
  ports.track = [](const QString& event, const Json& properties) {
    // An empty property object is passed as no properties at all.
    segment_events::AnalyticsService::getInstance().track(
        event, {}, properties.empty() ? std::nullopt : std::optional<Json>(properties));
  };
  // An empty folder means a link, for which the program's own player ports are enough. Otherwise
  // only the player's factory is replaced, and the other ports stay as they were.
  ports.playerPorts = [](const QString& localFolder) {
    audio_player::AudioPlayerPorts p = audio_player::AudioPlayerPorts::program();
    if (localFolder.isEmpty()) return p;
    // A chosen file or a recording plays from its own folder besides the program's.
    p.createPlayer = [localFolder] {
      // The options are put together anew for each player. With a file chosen from /home/u/Music,
      // the list holds the program's data and cache folders followed by /home/u/Music.
      media::MediaPlayerOptions options;
      for (const auto where : {QStandardPaths::AppDataLocation, QStandardPaths::AppLocalDataLocation,
                               QStandardPaths::CacheLocation}) {
        const QString folder = QStandardPaths::writableLocation(where);
        // Qt returns an empty path when it can't determine a location, and such an entry is left
        // out of the list.
        if (!folder.isEmpty()) options.localFolders << folder;
      }
      options.localFolders << localFolder;
      return KqMediaPlayer::createMediaPlayer(options);
    };
    return p;
  };
  ports.removeCachedCopy = [](const QString& who, const QString& link) { return removeCachedCopy(who, link); };
  ports.pop = [] { core::navigation::pop(); };
  // The widget offered by the page is ignored: the question opens over the root view, as it does
  // for the drop holder.
  ports.confirmDelete = [](QWidget*, QString question) { return askDeleteQuestion(std::move(question)); };
  ports.toast = [](const QString& message) { ::showToast(RootView::overlayContext(), message); };
  return ports;
}

void wireVoicemailPages() {
  // The holder is looked up when the page is opened, since the routes are registered without
  // needing a root view. The pointer given to the page is null if none stands.
  AppRouter::registerPage(QStringLiteral("/voicemail"), [](const PageInput&) -> QWidget* {
    return new voicemail::VoicemailScreen(programVoicemailDropBloc(), programVoicemailGreetingPorts(),
                                          programVoicemailPagePorts());
  });
  AppRouter::registerPage(QStringLiteral("/voicemail/view-voicemail-drop"), [](const PageInput&) -> QWidget* {
    return new voicemail_drop::VoicemailDropDetails(programVoicemailDropBloc(), programVoicemailPagePorts());
  });
  AppRouter::registerPage(QStringLiteral("/voicemail/add-edit-voicemail-drop"), [](const PageInput&) -> QWidget* {
    return new voicemail_drop::AddEditVoicemailDropDetails(programVoicemailDropBloc(), programVoicemailPagePorts());
  });
}

}  // namespace app
