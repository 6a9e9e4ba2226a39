#pragma once
// The recorder component's state holder: one platform recorder, made once, recording a
// spoken message into voicemail_<ms>.m4a in the Documents folder (AAC-LC, 128 kbit/s,
// 44.1 kHz, stereo, nothing processed), from the microphone chosen in the audio settings
// (the system's default source when none is chosen or it is gone), with pause and resume
// in the same file and the elapsed seconds the view shows.

#include "core/bloc/bloc.h"
#include "core/time/clock.h"
#include "platform/recorder/audio_recorder.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace recorder {

enum class RecordStatus { recording, paused, stopped };

struct RecorderState {
  RecordStatus status = RecordStatus::stopped;
  bool operator==(const RecorderState&) const = default;
};

struct InitialiseRecorderEvent {};
struct RecorderStartEvent {};
struct RecorderStopEvent {};
struct RecorderPauseEvent {};
struct RecorderResumeEvent {};

// The program's folder of recordings: "recordings" under the application's local data
// folder, owner-only. Recordings are the user's voice and stay out of Documents.
QString recordingsFolder();

struct RecorderPorts {
  std::function<std::unique_ptr<platform::recorder::AudioRecorder>()> createRecorder;
  // Where recordings are made: the program's own owner-only folder (recordingsFolder()
  // when not set).
  std::function<QString()> recordingsFolder;
  std::function<void(const QString&)> toast;
  // The microphone the user chose in the audio settings (the WebRTC engine's id and
  // label, as the recorder lists them); none: the system's default source.
  std::function<std::optional<platform::recorder::InputDevice>()> chosenInput;
};

// Ticks once a second from its making; each tick adds one to the holder's seconds.
class RecordTimer : public QObject {
  Q_OBJECT
 public:
  RecordTimer(std::function<void()> onTick, QObject* parent);
 Q_SIGNALS:
  void tick();

 private:
  core::time::Timer timer_;
};

class RecorderBloc : public core::bloc::Bloc<RecorderState> {
  Q_OBJECT
 public:
  explicit RecorderBloc(RecorderPorts ports, QObject* parent = nullptr);
  ~RecorderBloc() override;

  const QString& audioPath() const { return audioPath_; }
  int recordDuration() const { return recordDuration_; }
  // A new one-second stream, owned by `owner`; listeners read recordDuration().
  RecordTimer* timerStream(QObject* owner);
  // "mm:ss", minutes without an upper bound ("100:00" for 6000).
  static QString getRecordDurationString(int seconds);
  void deleteRecordedFile();
  // Stops listening to the recorder, lets it go and closes the holder.
  void close();
  platform::recorder::AudioRecorder* platformRecorder() const { return recorder_.get(); }
  const RecorderPorts& ports() const { return ports_; }

 private:
  void initRecorder();
  QCoro::Task<> startRecording();
  QCoro::Task<> stopRecording();
  QString getPath() const;
  // The recorder's own entry for the chosen microphone: the same id, else the one
  // source with the same label; none when it is not there (the default source records).
  static std::optional<platform::recorder::InputDevice> pickInput(
      const QList<platform::recorder::InputDevice>& inputs, const std::optional<platform::recorder::InputDevice>& chosen);

  RecorderPorts ports_;
  std::unique_ptr<platform::recorder::AudioRecorder> recorder_;
  QMetaObject::Connection stateSubscription_;
  QString audioPath_;
  int recordDuration_ = 0;
};

}  // namespace recorder
