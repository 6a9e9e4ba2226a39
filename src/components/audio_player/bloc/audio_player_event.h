#pragma once
// What a player row tells its state holder. The view calls the media player first and
// then reports what happened, so the state follows the player.

#include <QString>
#include <chrono>

namespace audio_player {

struct AudioLoadRequested {
  QString url;
  QString localFilePath;
  friend bool operator==(const AudioLoadRequested&, const AudioLoadRequested&) = default;
};
struct AudioLoadCompleted {
  QString url;
  QString localFilePath;  // or the cached file's path
  friend bool operator==(const AudioLoadCompleted&, const AudioLoadCompleted&) = default;
};
struct AudioLoadError {
  QString url;
  QString localFilePath;
  friend bool operator==(const AudioLoadError&, const AudioLoadError&) = default;
};
struct AudioPlayPausePressed {
  friend bool operator==(const AudioPlayPausePressed&, const AudioPlayPausePressed&) = default;
};
struct AudioSeekRequested {
  std::chrono::milliseconds position{0};
  friend bool operator==(const AudioSeekRequested&, const AudioSeekRequested&) = default;
};
struct AudioSpeedChanged {
  double speed = 1.0;
  friend bool operator==(const AudioSpeedChanged&, const AudioSpeedChanged&) = default;
};
struct AudioStopped {
  friend bool operator==(const AudioStopped&, const AudioStopped&) = default;
};
struct AudioPositionChanged {
  std::chrono::milliseconds position{0};
  friend bool operator==(const AudioPositionChanged&, const AudioPositionChanged&) = default;
};
struct AudioDurationChanged {
  std::chrono::milliseconds duration{0};
  friend bool operator==(const AudioDurationChanged&, const AudioDurationChanged&) = default;
};
// Saves the URL into Downloads as `name` + ".wav".
struct AudioDownloadStarted {
  QString url;
  QString name;
  friend bool operator==(const AudioDownloadStarted&, const AudioDownloadStarted&) = default;
};
struct AudioDownloadCompleted {
  friend bool operator==(const AudioDownloadCompleted&, const AudioDownloadCompleted&) = default;
};
struct AudioResetEvent {
  friend bool operator==(const AudioResetEvent&, const AudioResetEvent&) = default;
};
// The output device was switched: the row is shown ready again.
struct RefreshAudioPlayerEvent {
  friend bool operator==(const RefreshAudioPlayerEvent&, const RefreshAudioPlayerEvent&) = default;
};

}  // namespace audio_player
