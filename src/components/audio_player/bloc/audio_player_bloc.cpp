/*
 * Keeps the state of an audio player as events change it: loading, playing, position, speed and
 * download. The handlers registered in the constructor edit a copy of the state through change,
 * which emits it only if it differs; no sound is played here. A download runs as a coroutine over
 * the two ports, which standard fills with the system's download folder and downloadInto.
 */
#include "components/audio_player/bloc/audio_player_bloc.h"

#include "services/downloads/file_download.h"
#include "services/service_support.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace audio_player {

AudioPlayerBlocPorts AudioPlayerBlocPorts::standard() {
  AudioPlayerBlocPorts p;
  p.downloadsFolder = []() -> std::optional<QString> {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // writableLocation gives an empty string when it finds no folder; as nullopt it makes download
    // fail with its own message.
    if (dir.isEmpty()) return std::nullopt;
    return dir;
  };
  p.download = [](QUrl url, QString folder, QString fileName) { return downloads::downloadInto(url, folder, fileName); };
  return p;
}

AudioPlayerBloc::AudioPlayerBloc(AudioPlayerBlocPorts ports, QObject* parent)
    : Bloc(AudioPlayerState{}, parent), ports_(std::move(ports)) {
  on<AudioLoadRequested>([this](const AudioLoadRequested&) { change([](auto& s) { s.status = AudioStatus::loading; }); });
  on<AudioLoadError>([this](const AudioLoadError&) { change([](auto& s) { s.status = AudioStatus::error; }); });
  on<AudioLoadCompleted>([this](const AudioLoadCompleted&) { change([](auto& s) { s.status = AudioStatus::loaded; }); });
  // Play, seek and speed requests are dropped unless the audio is loaded, while the position and
  // duration reports below are taken in every status.
  on<AudioPlayPausePressed>([this](const AudioPlayPausePressed&) {
    if (state().status == AudioStatus::loaded) change([](auto& s) { s.isPlaying = !s.isPlaying; });
  });
  on<AudioSeekRequested>([this](const AudioSeekRequested& e) {
    if (state().status == AudioStatus::loaded) change([&](auto& s) { s.position = e.position; });
  });
  on<AudioSpeedChanged>([this](const AudioSpeedChanged& e) {
    if (state().status == AudioStatus::loaded) change([&](auto& s) { s.playbackSpeed = e.speed; });
  });
  on<AudioStopped>([this](const AudioStopped&) {
    change([](auto& s) {
      s.isPlaying = false;
      s.position = std::chrono::milliseconds(0);
    });
  });
  // The event is taken by value and moved on, so the coroutine owns its url and name while it
  // waits.
  on<AudioDownloadStarted>([this](AudioDownloadStarted e) { return download(std::move(e)); });
  on<AudioDownloadCompleted>(
      [this](const AudioDownloadCompleted&) { change([](auto& s) { s.downloadStatus = DownloadStatus::completed; }); });
  on<AudioPositionChanged>([this](const AudioPositionChanged& e) { change([&](auto& s) { s.position = e.position; }); });
  on<AudioDurationChanged>([this](const AudioDurationChanged& e) { change([&](auto& s) { s.duration = e.duration; }); });
  // A whole fresh state also resets the speed and the download fields.
  on<AudioResetEvent>([this](const AudioResetEvent&) { change([](auto& s) { s = AudioPlayerState{}; }); });
  on<RefreshAudioPlayerEvent>(
      [this](const RefreshAudioPlayerEvent&) { change([](auto& s) { s.status = AudioStatus::loaded; }); });
}

void AudioPlayerBloc::change(const std::function<void(AudioPlayerState&)>& edit) {
  AudioPlayerState next = state();
  edit(next);
  // Seeking to the current position, for one, emits nothing.
  if (next != state()) emit(next);
}

QCoro::Task<> AudioPlayerBloc::download(AudioDownloadStarted e) {
  auto alive = guard();
  change([](auto& s) { s.downloadStatus = DownloadStatus::downloading; });
  try {
    // An unset port and a missing folder both end in the error status, through the throws below.
    const std::optional<QString> folder = ports_.downloadsFolder ? ports_.downloadsFolder() : std::nullopt;
    if (!folder) throw std::runtime_error("Downloads folder not found");
    if (!ports_.download) throw std::runtime_error("Failed to download file");
    const QUrl url(e.url);
    const QString name = e.name + QStringLiteral(".wav");
    const QString dir = *folder;
    const QString path = co_await alive(ports_.download(url, dir, name));
    // The three fields go into one change, so listeners do not see this completed status without
    // its path.
    change([&](auto& s) {
      s.downloadStatus = DownloadStatus::completed;
      s.directory = dir;
      s.filePath = path;
    });
  } catch (const core::OwnerGone&) {
    // Passed on without calling change, so the state is left alone in this case.
    throw;
  } catch (const std::exception& ex) {
    services::console(QStringLiteral("Error downloading: ") + services::errorText(ex));
    change([](auto& s) { s.downloadStatus = DownloadStatus::error; });
  }
}

}  // namespace audio_player
