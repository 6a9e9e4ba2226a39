#pragma once

#include <QString>
#include <memory>

#include "platform/media_player/media_player.h"

class KqMediaPlayer {
 public:
  KqMediaPlayer() = delete;
  // A new player with the library's default configuration (and the given audio
  // output, when set). Null only when the library cannot start.
  static std::unique_ptr<media::MediaPlayer> createMediaPlayer(const media::MediaPlayerOptions& options = {});
  // The CA bundle https media is checked against when the options name none (the
  // program's configured trust); empty: the system's.
  static void setDefaultTlsCaFile(const QString& path);
  static QString defaultTlsCaFile();
};
