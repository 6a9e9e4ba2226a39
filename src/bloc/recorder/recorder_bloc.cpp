/*
 * Runs one platform recorder from events: initialise first, then start, pause, resume and stop,
 * each ending in an emitted status. A start checks permission, encoder and inputs before it opens
 * a new file; a stop leaves that file's path in audioPath_ for the view to use or delete. Elapsed
 * seconds are counted by a RecordTimer the view owns, not by the recorder.
 */
#include "bloc/recorder/recorder_bloc.h"

#include "loggers/app_logger.h"
#include "loggers/log_output.h"
#include "utils/owner_only_files.h"

#include "core/coro/lifetime.h"

#include <QDir>
#include <QPointer>
#include <QFile>
#include <QStandardPaths>
#include <stdexcept>

namespace recorder {

using platform::recorder::AudioEncoder;
using platform::recorder::RecordConfig;

namespace {
void console(const QString& line) { loggers::printWrapped(line); }
const QString kSomethingWentWrong = QStringLiteral("Something went wrong");
}  // namespace

RecordTimer::RecordTimer(std::function<void()> onTick, QObject* parent) : QObject(parent) {
  timer_ = core::time::repeating(core::time::Millis(1000), this, [this, onTick] {
    // The callback runs before the signal, so a listener that reads the duration on tick() gets
    // the new second.
    if (onTick) onTick();
    Q_EMIT tick();
  });
}

RecorderBloc::RecorderBloc(RecorderPorts ports, QObject* parent)
    : core::bloc::Bloc<RecorderState>(RecorderState{}, parent), ports_(std::move(ports)) {
  on<InitialiseRecorderEvent>([this](const InitialiseRecorderEvent&) { initRecorder(); });
  on<RecorderStartEvent>([this](const RecorderStartEvent&) -> QCoro::Task<> {
    auto alive = guard();
    recordDuration_ = 0;
    co_await alive(startRecording());
  });
  on<RecorderStopEvent>([this](const RecorderStopEvent&) -> QCoro::Task<> {
    auto alive = guard();
    co_await alive(stopRecording());
    // Emitted even when stopping failed; an empty audioPath() then tells that there is no
    // recording.
    emit(RecorderState{RecordStatus::stopped});
  });
  on<RecorderResumeEvent>([this](const RecorderResumeEvent&) {
    // Not waited for: the recording status goes out at once, whereas a pause is reported only
    // after the recorder has done it.
    if (recorder_) core::spawn(recorder_->resume(), "RecorderBloc resume");
    emit(RecorderState{RecordStatus::recording});
  });
  on<RecorderPauseEvent>([this](const RecorderPauseEvent&) -> QCoro::Task<> {
    auto alive = guard();
    if (recorder_) co_await alive(recorder_->pause());
    emit(RecorderState{RecordStatus::paused});
  });
}

RecorderBloc::~RecorderBloc() {
  QObject::disconnect(stateSubscription_);
  if (recorder_) recorder_->dispose();
}

void RecorderBloc::initRecorder() {
  // A second initialisation must not replace a recorder that may be writing.
  if (recorder_) throw std::logic_error("RecorderBloc: the recorder is already initialised");
  recorder_ = ports_.createRecorder ? ports_.createRecorder() : platform::recorder::createAudioRecorder();
  // The recorder's own states are not needed: the holder's states come from its events.
  stateSubscription_ = QObject::connect(recorder_.get(), &platform::recorder::AudioRecorder::stateChanged, this,
                                        [](platform::recorder::RecordState) {});
}

QString recordingsFolder() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).filePath(QStringLiteral("recordings"));
}

QString RecorderBloc::getPath() const {
  const QString folder = ports_.recordingsFolder ? ports_.recordingsFolder() : recordingsFolder();
  // Owner-only: the recording is the user's voice (a folder not the user's own fails
  // the recording's start, as a recorder that cannot write would).
  if (!utils::ownerOnlyFolder(folder)) throw std::runtime_error("the recordings folder is not the user's own");
  // Microseconds divided by 1000 give the milliseconds in the name: 1700000000123456 becomes
  // voicemail_1700000000123.m4a.
  return QDir(folder).filePath(QStringLiteral("voicemail_") + QString::number(core::time::nowMicros() / 1000) +
                               QStringLiteral(".m4a"));
}

// Each failed check throws into the one handler below, which logs, shows the toast and emits
// stopped. Recording is emitted only once the recorder has started.
QCoro::Task<> RecorderBloc::startRecording() {
  auto alive = guard();
  try {
    if (!recorder_) throw std::runtime_error("the recorder is not initialised");
    if (!co_await alive(recorder_->hasPermission())) throw std::runtime_error("no capture source is reachable");
    if (!co_await alive(recorder_->isEncoderSupported(AudioEncoder::aacLc)))
      throw std::runtime_error("the AAC-LC encoder is not available");
    const QList<platform::recorder::InputDevice> inputs = co_await alive(recorder_->listInputDevices());
    const std::optional<platform::recorder::InputDevice> chosen =
        ports_.chosenInput ? ports_.chosenInput() : std::nullopt;
    const QString path = getPath();
    RecordConfig config;
    config.device = pickInput(inputs, chosen);
    if (chosen && !config.device)
      app_logger::Log::d(QStringLiteral("RecorderBloc: the chosen microphone \"") + chosen->label +
                         QStringLiteral("\" is not there; recording from the default source"));
    co_await alive(recorder_->start(config, path));
    // Zeroed again, because a timer already running may have counted seconds during the waits
    // above.
    recordDuration_ = 0;
  } catch (const core::OwnerGone&) {
    // The holder is gone, so the handler below, which uses its members, must not run.
    throw;
  } catch (const std::exception& e) {
    // Nothing is recording: the view must not pretend it is.
    app_logger::Log::e(QStringLiteral("RecorderBloc: the recording did not start: ") + QString::fromUtf8(e.what()));
    if (ports_.toast) ports_.toast(kSomethingWentWrong);
    emit(RecorderState{RecordStatus::stopped});
    co_return;
  }
  emit(RecorderState{RecordStatus::recording});
}

QCoro::Task<> RecorderBloc::stopRecording() {
  auto alive = guard();
  std::optional<QString> path;
  if (recorder_) {
    try {
      path = co_await alive(recorder_->stop());
    } catch (const core::OwnerGone&) {
      throw;
    } catch (const std::exception& e) {
      app_logger::Log::e(QStringLiteral("RecorderBloc: stopping failed: ") + QString::fromUtf8(e.what()));
    }
  }
  // A missing recorder or a failed stop empties the path, so an earlier recording's path is not
  // taken for this one.
  audioPath_ = path.value_or(QString());
  if (!audioPath_.isEmpty()) utils::ownerOnlyFile(audioPath_);
  console(QStringLiteral("RecorderBloc: stopRecording: recorded AudioPath: ") + audioPath_);
}

// The id is tried on the whole list before the label, so a device with the same name cannot win
// over the exact one. With chosen id "b" and label "USB", a list of "a" and "c" both labelled
// "USB" gives none.
std::optional<platform::recorder::InputDevice> RecorderBloc::pickInput(
    const QList<platform::recorder::InputDevice>& inputs, const std::optional<platform::recorder::InputDevice>& chosen) {
  if (!chosen || (chosen->id.isEmpty() && chosen->label.isEmpty())) return std::nullopt;
  for (const auto& d : inputs)
    if (!chosen->id.isEmpty() && d.id == chosen->id) return d;
  std::optional<platform::recorder::InputDevice> byLabel;
  for (const auto& d : inputs) {
    if (d.label != chosen->label) continue;
    if (byLabel) return std::nullopt;  // two sources of that name: which one is unknown
    byLabel = d;
  }
  return byLabel;
}

RecordTimer* RecorderBloc::timerStream(QObject* owner) {
  // The timer belongs to the given owner and may outlive this holder, hence the guarded pointer.
  // Each live timer adds its own second, so keep one at a time and destroy it while paused.
  QPointer<RecorderBloc> self(this);
  return new RecordTimer([self] { if (self) ++self->recordDuration_; }, owner);
}

QString RecorderBloc::getRecordDurationString(int seconds) {
  const int minutes = seconds / 60;
  const int rest = seconds % 60;
  // Both parts are padded to two digits: 75 seconds give "01:15".
  return QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(rest, 2, 10, QLatin1Char('0'));
}

void RecorderBloc::deleteRecordedFile() {
  if (audioPath_.isEmpty()) return;
  QFile::remove(audioPath_);
  // Emptied so that a second call does nothing.
  audioPath_.clear();
}

void RecorderBloc::close() {
  QObject::disconnect(stateSubscription_);
  if (recorder_) recorder_->dispose();
  core::bloc::Bloc<RecorderState>::close();
}

}  // namespace recorder
