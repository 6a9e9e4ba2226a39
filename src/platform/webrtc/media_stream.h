#pragma once
// Local and remote audio tracks and the streams that group them.
//
// A track is the engine-neutral description of one audio source or sink: what to
// capture (device and processing) for a local track, or what a far end sends for a
// remote one, with the switches a call needs (enabled, volume, stopped). Peer
// connections watch their tracks' signals and apply them to the running media.

#include "platform/webrtc/media_types.h"

#include <QObject>
#include <QString>
#include <memory>

namespace webrtc {

class MediaStreamTrack : public QObject {
  Q_OBJECT
 public:
  enum class Origin { Local, Remote };

  MediaStreamTrack(Origin origin, QString label, AudioConstraints constraints = {});

  QString id() const { return id_; }
  QString kind() const { return QStringLiteral("audio"); }
  QString label() const { return label_; }
  Origin origin() const { return origin_; }
  bool isRemote() const { return origin_ == Origin::Remote; }
  const AudioConstraints& constraints() const { return constraints_; }

  // A disabled local track sends silence; a disabled remote track plays silence.
  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);

  // Gain: of the capture for a local track (application input volume), of the
  // playback for a remote one. 1.0 is unchanged; clamped to [0, 10].
  double volume() const { return volume_; }
  void setVolume(double volume);

  // An ended track stays ended; its media is released by whoever runs it.
  bool ended() const { return ended_; }
  void stop();

 Q_SIGNALS:
  void enabledChanged(bool enabled);
  void volumeChanged(double volume);
  void endedChanged();

 private:
  QString id_;
  QString label_;
  Origin origin_;
  AudioConstraints constraints_;
  bool enabled_ = true;
  double volume_ = 1.0;
  bool ended_ = false;
};

using TrackPtr = std::shared_ptr<MediaStreamTrack>;

struct MediaStream {
  QString id;
  QList<TrackPtr> tracks;
  QList<TrackPtr> audioTracks() const { return tracks; }
  // Stops every track: the disposal of a stream the caller captured.
  void stop() const {
    for (const auto& t : tracks) t->stop();
  }
};

QString newMediaId();

}  // namespace webrtc
