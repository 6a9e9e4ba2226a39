/*
 * Keeps an audio track's state and announces changes: the setters return early on an equal value,
 * otherwise store first and emit afterwards, so slots read the new state.
 */
#include "platform/webrtc/media_stream.h"

#include <QRandomGenerator>
#include <algorithm>

namespace webrtc {

// bounded(62) excludes 62, so the index covers the 26 + 26 + 10 characters and never the
// terminating zero.
QString newMediaId() {
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  QString id;
  for (int i = 0; i < 16; ++i) id.append(QChar::fromLatin1(kAlphabet[QRandomGenerator::system()->bounded(62)]));
  return id;
}

MediaStreamTrack::MediaStreamTrack(Origin origin, QString label, AudioConstraints constraints)
    : id_(newMediaId()), label_(std::move(label)), origin_(origin), constraints_(std::move(constraints)) {}

void MediaStreamTrack::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Q_EMIT enabledChanged(enabled);
}

void MediaStreamTrack::setVolume(double volume) {
  volume = std::clamp(volume, 0.0, 10.0);
  if (volume_ == volume) return;
  volume_ = volume;
  Q_EMIT volumeChanged(volume);
}

// Clears enabled_ without enabledChanged; listeners get endedChanged alone, once.
void MediaStreamTrack::stop() {
  if (ended_) return;
  ended_ = true;
  enabled_ = false;
  Q_EMIT endedChanged();
}

}  // namespace webrtc
