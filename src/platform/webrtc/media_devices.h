#pragma once
// The computer's audio endpoints and capture from them.

#include "platform/webrtc/media_stream.h"
#include "platform/webrtc/media_types.h"

#include <QCoro/QCoroTask>
#include <QObject>

namespace webrtc {

class MediaDevices : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~MediaDevices() override = default;

  virtual QList<MediaDeviceInfo> enumerateDevices() = 0;
  // A stream with one audio track from the constrained input; fails with
  // WebRtcError when the device is not there.
  virtual QCoro::Task<MediaStream> getUserMedia(AudioConstraints constraints) = 0;

  // The process-wide input that captures with the "default" device id use, and the
  // output on which remote audio is played; empty means the system default.
  virtual void selectAudioInput(const QString& deviceId) = 0;
  virtual QString selectedAudioInput() const = 0;
  virtual void selectAudioOutput(const QString& deviceId) = 0;
  virtual QString selectedAudioOutput() const = 0;

 Q_SIGNALS:
  // Devices were added or removed (hot-plug).
  void deviceChange();
  // The process-wide choices changed, so running capture and playback follow.
  void audioInputChanged(const QString& deviceId);
  void audioOutputChanged(const QString& deviceId);
};

}  // namespace webrtc
