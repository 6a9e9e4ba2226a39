#pragma once
// What one player row shows: loading, ready or failed, playing, position, length and
// speed, and how a save of the media into Downloads went.

#include <QString>
#include <chrono>
#include <optional>

namespace audio_player {

enum class AudioStatus { initial, loading, loaded, error };
enum class DownloadStatus { initial, downloading, completed, error };

struct AudioPlayerState {
  AudioStatus status = AudioStatus::initial;
  std::chrono::milliseconds position{0};
  std::chrono::milliseconds duration{0};
  double playbackSpeed = 1.0;
  bool isPlaying = false;
  DownloadStatus downloadStatus = DownloadStatus::initial;
  std::optional<QString> filePath;
  std::optional<QString> directory;

  friend bool operator==(const AudioPlayerState&, const AudioPlayerState&) = default;
};

}  // namespace audio_player
