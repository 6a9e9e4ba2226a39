/*
 * Names two packaged sounds by asset URI; each is built on its first call.
 */
#include "platform/assets/sound.h"

const Media& Sound::dingMedia() {
  static const Media media{QStringLiteral("asset:///assets/audio/ding.mp3")};
  return media;
}

const Media& Sound::ringtoneMedia() {
  static const Media media{QStringLiteral("asset:///assets/audio/ringtone.mp3")};
  return media;
}
