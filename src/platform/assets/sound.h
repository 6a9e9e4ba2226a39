#pragma once

#include <QString>

// A playable item: a packaged asset ("asset:///assets/audio/ding.mp3"), a file
// path or a URL.
struct Media {
  QString uri;
  bool operator==(const Media&) const = default;
};

// The two packaged sounds, each made once and shared by every player.
class Sound {
 public:
  Sound() = delete;
  // The new-voicemail notification.
  static const Media& dingMedia();
  // Played in a loop while an inbound call rings.
  static const Media& ringtoneMedia();
};
