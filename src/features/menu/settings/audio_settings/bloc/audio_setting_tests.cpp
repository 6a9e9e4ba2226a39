// The ring and microphone tests of the audio settings: the ringtone for 3 s on the ring
// device, and a 6 s recording from the chosen microphone played back on the output.
#include "features/menu/settings/audio_settings/bloc/audio_setting_bloc.h"

#include "core/coro/lifetime.h"
#include "loggers/app_logger.h"
#include "platform/assets/sound.h"
#include "platform/media_player/media_player.h"
#include "bloc/recorder/recorder_bloc.h"
#include "utils/owner_only_files.h"

#include <QDir>
#include <QFile>
#include <QUrl>

using app_logger::Log;

namespace {
// Reads what() as UTF-8, which matches the toStdString() used when a device label is put into an
// exception, so a non-ASCII label reaches the error message intact.
QString text(const std::exception& e) { return QString::fromUtf8(e.what()); }
constexpr core::time::Millis kRingTest{3000};
constexpr core::time::Millis kMicRecording{6000};
}  // namespace

// Only the recording start returns a task, since it has to wait for the recorder; the other
// handlers finish within the call.
void AudioSettingBloc::registerTests() {
  on<TestRingtoneEvent>([this](TestRingtoneEvent e) { onTestRingtone(e); });
  on<StopRingtoneTestEvent>([this](StopRingtoneTestEvent) { onStopRingtone(); });
  on<StartMicrophoneRecordingTestEvent>([this](StartMicrophoneRecordingTestEvent) { return onStartMicTest(); });
  on<StopMicrophoneRecordingTestEvent>([this](StopMicrophoneRecordingTestEvent e) { onStopMicRecording(e); });
  on<StartMicrophonePlaybackTestEvent>([this](StartMicrophonePlaybackTestEvent e) { onStartMicPlayback(e); });
  on<StopMicrophonePlaybackTestEvent>([this](StopMicrophonePlaybackTestEvent) { onStopMicPlayback(); });
}

// Cancels the timers first, so neither timeout can add a stop event or start finishMicRecording
// after the release. The disposed recorder stays in audioRecorder_, where onStartMicTest would
// reuse it, so no test may start after this.
void AudioSettingBloc::releaseTests() {
  ringTestTimer_.cancel();
  micStopTimer_.cancel();
  if (ringPlayer_) ringPlayer_->stop();
  ringPlayer_.reset();
  if (micPlayer_) micPlayer_->stop();
  micPlayer_.reset();
  if (audioRecorder_) audioRecorder_->dispose();
}

// Shows the test as running before the player exists; if creating or opening the player fails, a
// second state takes that back and carries the reason.
void AudioSettingBloc::onTestRingtone(const TestRingtoneEvent& e) {
  const AudioSettingLoaded* s = loaded();
  if (!s) return;
  // A second press ends the test.
  if (isRingTestPlaying_) {
    // Goes through add() rather than calling onStopRingtone directly, so the stop is published
    // like any other event.
    add(StopRingtoneTestEvent{});
    return;
  }
  AudioSettingLoaded playing = s->copyWith();
  playing.isRingTestPlaying = true;
  // Read before the emit, which replaces the state that s points into; s must not be used after
  // it.
  const double volume = s->ringVolume;
  emitLoaded(std::move(playing));
  isRingTestPlaying_ = true;
  try {
    if (!ports_.createTestPlayer) throw std::runtime_error("no player");
    ringPlayer_ = ports_.createTestPlayer();
    if (!ringPlayer_) throw std::runtime_error("no player");
    ringPlayer_->setAudioDevice(e.ringDevice.name);
    ringPlayer_->setVolume(volume * 100);
    // The packaged ringtone is one ring cycle (its rings in its first second); looped, the
    // test rings through its 3 s, as a call would, until a second press or the timer.
    ringPlayer_->setLooping(true);
    if (!ringPlayer_->open(Sound::ringtoneMedia()))
      throw std::runtime_error("the ringtone could not be opened");
    Log::d(QStringLiteral("AudioSettingBloc: Ring test playback started successfully on: ") + e.ringDevice.description);
    // Started last, so a failure above leaves no timer behind. On timeout the player is already
    // gone when the stop event is handled, and onStopRingtone then only has the state and the flag
    // to put right.
    ringTestTimer_ = core::time::singleShot(kRingTest, this, [this] {
      if (ringPlayer_) ringPlayer_->stop();
      ringPlayer_.reset();
      add(StopRingtoneTestEvent{});
    });
  } catch (const std::exception& ex) {
    ringPlayer_.reset();
    // Without this the next press would be taken as a stop instead of a new try.
    isRingTestPlaying_ = false;
    if (const AudioSettingLoaded* now = loaded()) {
      AudioSettingLoaded failed = now->copyWith();
      failed.isRingTestPlaying = false;
      failed.errorMessage = QStringLiteral("Ring test failed: ") + text(ex);
      emitLoaded(std::move(failed));
    }
  }
}

void AudioSettingBloc::onStopRingtone() {
  const AudioSettingLoaded* s = loaded();
  if (!s) return;
  // A timer left running would cut the next test short: stopped at 1 s and started again at 2 s,
  // the new test would end at 3 s, after only 1 s of ringing.
  ringTestTimer_.cancel();
  // The player goes with the test: a stopped test is silent at once.
  if (ringPlayer_) ringPlayer_->stop();
  ringPlayer_.reset();
  AudioSettingLoaded off = s->copyWith();
  off.isRingTestPlaying = false;
  emitLoaded(std::move(off));
  isRingTestPlaying_ = false;
}

QString AudioSettingBloc::testRecordingName() {
  // Microseconds become milliseconds: 7000000 gives audio_test_7000.m4a. Names made at least a
  // millisecond apart therefore differ.
  return QStringLiteral("audio_test_") + QString::number(core::time::nowMicros() / 1000) + QStringLiteral(".m4a");
}

// Prepares the recorder, finds the chosen microphone among its devices, starts recording and
// leaves the end to micStopTimer_. Each await goes through the guard, because the bloc may be
// closed or its state changed during the wait.
QCoro::Task<> AudioSettingBloc::onStartMicTest() {
  auto alive = guard();
  if (!loaded()) co_return;
  // Prefix of the error shown; it changes once start() has returned, so the message tells a failed
  // start from a later failure.
  QString stage = QStringLiteral("Failed to start microphone test: ");
  try {
    // The recorder is kept between tests, so one still running is stopped before it is used again;
    // the path it returns is not needed.
    if (audioRecorder_ && co_await alive(audioRecorder_->isRecording())) (void)co_await alive(audioRecorder_->stop());
    if (!audioRecorder_) {
      if (!ports_.createRecorder) throw std::runtime_error("no recorder");
      audioRecorder_ = ports_.createRecorder();
    }
    if (!co_await alive(audioRecorder_->hasPermission())) throw std::runtime_error("microphone permission is missing");
    const QList<platform::recorder::InputDevice> inputs = co_await alive(audioRecorder_->listInputDevices());
    QStringList dump;
    for (const auto& d : inputs) dump << d.label + QStringLiteral(" (") + d.id + QStringLiteral(")");
    Log::d(QStringLiteral("AudioSettingBloc: _startTestRecording -> SYSTEM INPUT DEVICES ") + dump.join(QStringLiteral(", ")));
    // Fetched only after the awaits, since a pointer taken earlier could refer to a state replaced
    // meanwhile.
    const AudioSettingLoaded* s = loaded();
    if (!s) co_return;
    QList<platform::recorder::InputDevice> matching;
    for (const auto& d : inputs)
      if (d.label == s->inputDevice.label) matching << d;
    // The label is the only link between the chosen microphone and the recorder's list, so it must
    // match exactly once. Two devices both labelled "USB Audio" give a size of 2 and end the test,
    // as no match does, rather than recording from a guess.
    if (matching.size() != 1)
      throw std::runtime_error(QStringLiteral("no single recorder device is labelled \"%1\"").arg(s->inputDevice.label).toStdString());
    const platform::recorder::InputDevice device = matching.first();
    Log::d(QStringLiteral("Performing voice recording test on Input=\"") + device.label + QLatin1Char(',') + device.id +
           QLatin1Char('"'));
    const QString folder = ports_.recordingsFolder ? ports_.recordingsFolder() : recorder::recordingsFolder();
    // Checked before the path is stored or anything is recorded, so no voice recording is written
    // to a folder that fails the check.
    if (!utils::ownerOnlyFolder(folder)) throw std::runtime_error("the recordings folder is not the user's own");
    // Kept in the bloc because cleanupTestRecording deletes by this path and not by the URI in the
    // events.
    testRecordingPath_ = QDir(folder).filePath(testRecordingName());
    platform::recorder::RecordConfig config;
    config.device = device;
    // A local copy, so clearing the member while start() is awaited cannot affect the argument.
    const QString path = testRecordingPath_;
    co_await alive(audioRecorder_->start(config, path));
    stage = QStringLiteral("Microphone test failed: ");
    // Set after start() has returned, so the recorder's start-up time does not eat into the 6 s.
    micStopTimer_ = core::time::singleShot(kMicRecording, this, [this] { core::spawn(finishMicRecording(), "mic test"); });
    const AudioSettingLoaded* now = loaded();
    if (!now) co_return;
    AudioSettingLoaded recording = now->copyWith();
    recording.isMicTestRecording = true;
    recording.isMicTestPlaying = false;
    recording.micTestCountdown = 5;
    emitLoaded(std::move(recording));
  } catch (const core::OwnerGone&) {
    // Must come before the general handler, which would read and emit the state of a bloc that is
    // gone.
    throw;
  } catch (const std::exception& ex) {
    if (const AudioSettingLoaded* now = loaded()) {
      AudioSettingLoaded failed = now->copyWith();
      failed.isMicTestRecording = false;
      failed.isMicTestPlaying = false;
      failed.errorMessage = stage + text(ex);
      emitLoaded(std::move(failed));
    }
  }
}

// Runs when the recording time is up. A recorder that fails to stop is only logged, and the stop
// event is still added with an empty URI, so the test does not hang in its recording state.
QCoro::Task<> AudioSettingBloc::finishMicRecording() {
  auto alive = guard();
  QString path;
  try {
    if (audioRecorder_) path = (co_await alive(audioRecorder_->stop())).value_or(QString());
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    Log::d(QStringLiteral("AudioSettingBloc: stopping the test recording failed: ") + text(ex));
  }
  add(StopMicrophoneRecordingTestEvent{path.isEmpty() ? QString() : QUrl::fromLocalFile(path).toString()});
}

void AudioSettingBloc::onStopMicRecording(const StopMicrophoneRecordingTestEvent& e) {
  const AudioSettingLoaded* s = loaded();
  if (!s) return;
  // The recorder is passed as a parameter, not captured: parameters are copied into the
  // coroutine's frame, while captures would die with the temporary lambda at its first suspension.
  // The check skips the stop when the timer has already stopped the recorder.
  if (audioRecorder_) core::spawn([](platform::recorder::AudioRecorder* r) -> QCoro::Task<> {
    if (co_await r->isRecording()) (void)co_await r->stop();
  }(audioRecorder_.get()), "mic test stop");
  add(StartMicrophonePlaybackTestEvent{e.recordingUri, s->outputDevice});
}

void AudioSettingBloc::onStartMicPlayback(const StartMicrophonePlaybackTestEvent& e) {
  const AudioSettingLoaded* s = loaded();
  if (!s) return;
  try {
    if (!ports_.createTestPlayer) throw std::runtime_error("no player");
    if (micPlayer_) micPlayer_->stop();
    micPlayer_ = ports_.createTestPlayer();
    if (!micPlayer_) throw std::runtime_error("no player");
    micPlayer_->setAudioDevice(e.outputDevice.name);
    micPlayer_->setVolume(s->outputVolume * 100);
    media::MediaPlayer* player = micPlayer_.get();
    const QString uri = e.recordingUri;
    connect(player, &media::MediaPlayer::completed, this, [this, player, uri] {
      // Ignores a late signal from a player that has been replaced or released, which would
      // otherwise delete the recording of a newer test.
      if (micPlayer_.get() != player) return;
      cleanupTestRecording();
      add(StopMicrophonePlaybackTestEvent{uri});
    });
    // A player that fails ends the test as a completed one would, and says why.
    connect(player, &media::MediaPlayer::errorOccurred, this, [this, player, uri](const QString& why) {
      if (micPlayer_.get() != player) return;
      cleanupTestRecording();
      add(StopMicrophonePlaybackTestEvent{uri});
      showError(QStringLiteral("Microphone test failed: ") + why);
    });
    const QString local = QUrl(uri).isLocalFile() ? QUrl(uri).toLocalFile() : uri;
    if (!player->open(Media{local})) throw std::runtime_error("the recording could not be opened");
    AudioSettingLoaded playing = loaded()->copyWith();
    playing.isMicTestPlaying = true;
    playing.isMicTestRecording = false;
    emitLoaded(std::move(playing));
  } catch (const std::exception& ex) {
    // The recording is of no use once playback has failed. The player stays in micPlayer_ until
    // the next playback, a stop or releaseTests deals with it.
    cleanupTestRecording();
    if (const AudioSettingLoaded* now = loaded()) {
      AudioSettingLoaded failed = now->copyWith();
      failed.isMicTestRecording = false;
      failed.isMicTestPlaying = false;
      failed.errorMessage = QStringLiteral("Microphone test failed: ") + text(ex);
      emitLoaded(std::move(failed));
    }
  }
}

void AudioSettingBloc::onStopMicPlayback() {
  const AudioSettingLoaded* s = loaded();
  if (!s) return;
  try {
    cleanupTestRecording();
    if (micPlayer_) {
      micPlayer_->stop();
      // The stop can follow from the player's own completed signal, and deleting the sender while
      // it is still emitting would crash, so deletion waits for the event loop. Releasing it also
      // empties micPlayer_, which makes the signal handlers ignore this player.
      micPlayer_.release()->deleteLater();
    }
  } catch (const std::exception& ex) {
    Log::d(QStringLiteral("Error stopping test audio: ") + text(ex));
  }
  AudioSettingLoaded idle = s->copyWith();
  idle.isMicTestRecording = false;
  idle.isMicTestPlaying = false;
  emitLoaded(std::move(idle));
}

// May be called twice for one test, at completion and again on the stop event: the cleared path
// makes the second call do nothing. If the file cannot be removed the path is kept, so that second
// call tries again.
void AudioSettingBloc::cleanupTestRecording() {
  if (testRecordingPath_.isEmpty()) return;
  QFile f(testRecordingPath_);
  if (f.exists() && !f.remove()) {
    Log::d(QStringLiteral("Error cleaning up test recording: ") + f.errorString());
    return;
  }
  testRecordingPath_.clear();
}
