#pragma once
// A platform recorder for tests: writes a few bytes where it is told to record and
// gives that path back at once when stopped.

#include "bloc/recorder/recorder_bloc.h"
#include "platform/recorder/audio_recorder.h"

#include <QFile>

namespace kqtest {

class ScriptedRecorder : public platform::recorder::AudioRecorder {
 public:
  bool permission = true;
  QString path;
  QCoro::Task<bool> hasPermission() override { co_return permission; }
  QCoro::Task<bool> isEncoderSupported(platform::recorder::AudioEncoder) override { co_return true; }
  QCoro::Task<QList<platform::recorder::InputDevice>> listInputDevices() override { co_return {}; }
  QCoro::Task<> start(platform::recorder::RecordConfig, QString p) override {
    path = p;
    QFile f(p);
    if (f.open(QIODevice::WriteOnly)) f.write("m4a");
    co_return;
  }
  QCoro::Task<> pause() override { co_return; }
  QCoro::Task<> resume() override { co_return; }
  QCoro::Task<std::optional<QString>> stop() override { co_return path.isEmpty() ? std::nullopt : std::optional<QString>(path); }
  QCoro::Task<bool> isRecording() override { co_return !path.isEmpty(); }
  QCoro::Task<bool> isPaused() override { co_return false; }
  void dispose() override {}
};

// Records into `folder` with a scripted recorder, stopping at once.
inline recorder::RecorderPorts scriptedRecorderPorts(std::function<QString()> folder) {
  recorder::RecorderPorts r;
  r.createRecorder = [] { return std::unique_ptr<platform::recorder::AudioRecorder>(new ScriptedRecorder); };
  r.recordingsFolder = std::move(folder);
  return r;
}

}  // namespace kqtest
