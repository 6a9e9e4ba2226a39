#pragma once
// The audio recorder: whether a capture source is reachable, whether an encoder is
// there, the capture sources (the WebRTC engine's ids and labels), and one recording at
// a time into a file, with pause and resume inside that file and a stop that answers
// once the file is complete.

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace platform::recorder {

enum class AudioEncoder { aacLc };
enum class RecordState { record, pause, stop };

struct InputDevice {
  QString id;
  QString label;
  bool operator==(const InputDevice&) const = default;
};

struct RecordConfig {
  AudioEncoder encoder = AudioEncoder::aacLc;
  int bitRate = 128000;
  int sampleRate = 44100;
  int numChannels = 2;
  // None: the system's default source.
  std::optional<InputDevice> device;
  // Processing switches; this recorder inserts none of them, whatever they say.
  bool autoGain = false;
  bool echoCancel = false;
  bool noiseSuppress = false;
};

// A start that could not be made (no source, no encoder, the pipeline refused).
struct RecorderError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class AudioRecorder : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~AudioRecorder() override = default;

  virtual QCoro::Task<bool> hasPermission() = 0;
  virtual QCoro::Task<bool> isEncoderSupported(AudioEncoder encoder) = 0;
  virtual QCoro::Task<QList<InputDevice>> listInputDevices() = 0;
  // Starts recording into `path`; fails with RecorderError and leaves nothing running.
  virtual QCoro::Task<> start(RecordConfig config, QString path) = 0;
  virtual QCoro::Task<> pause() = 0;
  virtual QCoro::Task<> resume() = 0;
  // Ends the recording: the path once the file is complete, none when nothing recorded.
  virtual QCoro::Task<std::optional<QString>> stop() = 0;
  virtual QCoro::Task<bool> isRecording() = 0;
  virtual QCoro::Task<bool> isPaused() = 0;
  virtual void dispose() = 0;

 Q_SIGNALS:
  void stateChanged(platform::recorder::RecordState state);
};

// The recorder over GStreamer.
std::unique_ptr<AudioRecorder> createAudioRecorder(QObject* parent = nullptr);

}  // namespace platform::recorder
