#pragma once
// The state holder of one audio player row: one per row, closed by the row's view when
// it goes away. It never drives the media player; the view reports each operation. It
// also saves a recording into the user's Downloads folder.

#include "components/audio_player/bloc/audio_player_event.h"
#include "components/audio_player/bloc/audio_player_state.h"
#include "core/bloc/bloc.h"

#include <QUrl>
#include <functional>
#include <optional>

namespace audio_player {

struct AudioPlayerBlocPorts {
  // The user's Downloads folder; none when the platform has none.
  std::function<std::optional<QString>()> downloadsFolder;
  // Saves `url` as `fileName` in `folder`; answers the saved path (downloads::downloadInto).
  std::function<QCoro::Task<QString>(QUrl url, QString folder, QString fileName)> download;

  // The platform's Downloads folder and the https download.
  static AudioPlayerBlocPorts standard();
};

class AudioPlayerBloc : public core::bloc::Bloc<AudioPlayerState> {
 public:
  explicit AudioPlayerBloc(AudioPlayerBlocPorts ports = AudioPlayerBlocPorts::standard(), QObject* parent = nullptr);

 private:
  QCoro::Task<> download(AudioDownloadStarted e);
  void change(const std::function<void(AudioPlayerState&)>& edit);

  AudioPlayerBlocPorts ports_;
};

}  // namespace audio_player

using audio_player::AudioPlayerBloc;
