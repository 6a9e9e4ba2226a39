/*
 * Keeps the chosen microphone, output and ring device and their volumes in one state and in a
 * stored record, and routes calls and tones to them. Events added to the bloc reach handlers that
 * change the loaded state, call the ports and save the change. A load fills the device lists and
 * reads the record; until it has produced a loaded state, the change handlers return without
 * effect. Output hot-plug goes through a delay to processDevices, which queues a reset or a
 * refresh, and the reset in turn queues the actual switch. The filtered device lists are members
 * shared by loads, resets and refreshes.
 */
#include "features/menu/settings/audio_settings/bloc/audio_setting_bloc.h"

#include "platform/media_player/media_player.h"

#include "core/coro/lifetime.h"
#include "features/menu/settings/audio_settings/data/audio_settings_prefs.h"
#include "loggers/app_logger.h"

#include <QCoro/QCoroTask>

#include <algorithm>
#include <stdexcept>

using app_logger::Log;
using namespace device_filters;

namespace {

QString text(const char* s) { return QString::fromUtf8(s); }

// The record as the loads read it: a wrong type throws, integers read as reals and
// volumes outside 0..1 are clamped.
struct StoredRecord {
  double inputVolume = 0.8, outputVolume = 0.8, ringVolume = 0.8;
  bool isBluetooth = false, useSeparateRingDevice = false;
  std::optional<QString> ringDevice, outputDevice, inputDevice, previousInput, previousOutput, previousRing;
  bool volumesRead = false;

  // Throws on text that is not a JSON object and on the first key of a wrong type, so a caller
  // gets either a whole record or none. The loads catch that and go on to recover().
  static StoredRecord read(const QString& raw) {
    const std::optional<Json> doc = core::parseJson(raw);
    if (!doc || !doc->is_object()) throw std::runtime_error("the stored audio settings are not a JSON object");
    StoredRecord r;
    // A missing or null volume counts as 0.8, the same as the field defaults. A stored 1.5 comes
    // back as 1.0 and -0.2 as 0.0, while the text "0.5" throws because it is not a number.
    const auto volume = [&](const char* key) -> double {
      if (!doc->contains(key) || (*doc)[key].is_null()) return 0.8;
      const Json& v = (*doc)[key];
      if (!v.is_number()) throw std::runtime_error(std::string("\"") + key + "\" is not a number");
      return std::clamp(v.get<double>(), 0.0, 1.0);
    };
    const auto flag = [&](const char* key) -> bool {
      if (!doc->contains(key) || (*doc)[key].is_null()) return false;
      const Json& v = (*doc)[key];
      if (!v.is_boolean()) throw std::runtime_error(std::string("\"") + key + "\" is not a boolean");
      return v.get<bool>();
    };
    // A missing or null text gives nullopt and not an empty string, so the loads can tell "nothing
    // stored" from a stored name.
    const auto str = [&](const char* key) -> std::optional<QString> {
      if (!doc->contains(key) || (*doc)[key].is_null()) return std::nullopt;
      const Json& v = (*doc)[key];
      if (!v.is_string()) throw std::runtime_error(std::string("\"") + key + "\" is not a text");
      return core::qstr(v);
    };
    r.inputVolume = volume("inputVolume");
    r.outputVolume = volume("outputVolume");
    r.ringVolume = volume("ringVolume");
    r.useSeparateRingDevice = flag("useSeparateRingDevice");
    r.isBluetooth = flag("isBluetooth");
    r.volumesRead = true;
    r.ringDevice = str("ringDevice");
    r.outputDevice = str("outputDevice");
    r.inputDevice = str("inputDevice");
    r.previousInput = str("previousInput");
    r.previousOutput = str("previousOutput");
    r.previousRing = str("previousRing");
    return r;
  }
};

// Builds the complete record that the loads and recover() write. It holds no previousInput,
// previousOutput or previousRing, so a record built here does not carry the devices that an
// earlier fallback noted.
Json nineKeys(const QString& ring, const QString& output, const QString& input, double inV, double outV, double ringV,
              bool bluetooth, bool separate) {
  Json j = Json::object();
  j["ringDevice"] = ring.toStdString();
  j["outputDevice"] = output.toStdString();
  j["inputDevice"] = input.toStdString();
  j["inputVolume"] = inV;
  j["outputVolume"] = outV;
  j["ringVolume"] = ringV;
  j["isBluetooth"] = bluetooth;
  j["useSeparateRingDevice"] = separate;
  j["lastUpdated"] = AudioSettingsPrefs::nowText().toStdString();
  return j;
}

template <typename D, typename F>
std::optional<D> firstWhere(const QList<D>& l, F pred) {
  for (const D& d : l)
    if (pred(d)) return d;
  return std::nullopt;
}

// The first device whose text equals the stored one or contains it.
template <typename D, typename T>
std::optional<D> findStored(const QList<D>& l, const std::optional<QString>& stored, T textOf) {
  if (!stored) return std::nullopt;
  // Only the device's text may contain the stored one, not the other way round: a stored "USB
  // Headset" finds "USB Headset (2)", but a stored "USB Headset (2)" does not find "USB Headset".
  // The list order decides between several hits, so the first device that equals or contains the
  // text wins.
  return firstWhere(l, [&](const D& d) { return textOf(d) == *stored || textOf(d).contains(*stored); });
}

QString outText(const AudioOutputDevice& d) { return d.description; }
QString inText(const AudioInputDevice& d) { return d.label; }

QString triple(const QString& title, const QString& in, const QString& out, const QString& ring) {
  return title + QStringLiteral("\nInput  = \"") + in + QStringLiteral("\"\nOutput = \"") + out +
         QStringLiteral("\"\nRing   = \"") + ring + QStringLiteral("\"");
}

// The stored volumes and ring choice into the state; what a recovery falls back on.
Json takeVolumes(const StoredRecord& r, AudioSettingLoaded& s) {
  s.inputVolume = r.inputVolume;
  s.outputVolume = r.outputVolume;
  s.ringVolume = r.ringVolume;
  s.useSeparateRingDevice = r.useSeparateRingDevice;
  // The same values are handed back as JSON because the state being filled is a local of the
  // load's try block. The caller keeps this copy outside that block, so the volumes outlive an
  // exception thrown later, for example while the devices are being applied.
  return Json{{"inputVolume", r.inputVolume}, {"outputVolume", r.outputVolume}, {"ringVolume", r.ringVolume},
              {"useSeparateRingDevice", r.useSeparateRingDevice}};
}

QString yesNo(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// Takes a volume as a fraction: 0.805 is logged as "80.5%".
QString percent(double v) { return QString::number(v * 100.0, 'f', 1) + QStringLiteral("%"); }

}  // namespace

// Tells listeners about an event by kind. The type is resolved at compile time, and just the three
// events that carry a new microphone pass its label on; the others are reported as Other with an
// empty text. A new event type needs its own branch here if listeners must tell it apart, and an
// explicit form below.
template <typename E>
void AudioSettingBloc::publish(const E& e) {
  using bloc::AudioSettingEventKind;
  if constexpr (std::is_same_v<E, UpdateInputDeviceEvent>)
    Q_EMIT eventPublished(AudioSettingEventKind::UpdateInputDevice, e.inputDevice.label);
  else if constexpr (std::is_same_v<E, SetNewAudioSettingsEvent>)
    Q_EMIT eventPublished(AudioSettingEventKind::SetNewAudioSettings, e.inputDevice.label);
  else if constexpr (std::is_same_v<E, OnSetNewAudioDevicesOnCall>)
    Q_EMIT eventPublished(AudioSettingEventKind::SetNewAudioDevicesOnCall, e.inputDevice.label);
  else
    Q_EMIT eventPublished(AudioSettingEventKind::Other, QString());
}

// Explicit forms for every event, so add<E> links from any caller.
template void AudioSettingBloc::publish(const SetDefaultAudioSettingsEvent&);
template void AudioSettingBloc::publish(const InitializeAudioSettingsEvent&);
template void AudioSettingBloc::publish(const ResetAudioSettingsEvent&);
template void AudioSettingBloc::publish(const RefreshAudioDevicesEvent&);
template void AudioSettingBloc::publish(const SetNewAudioSettingsEvent&);
template void AudioSettingBloc::publish(const UpdateInputDeviceEvent&);
template void AudioSettingBloc::publish(const UpdateOutputDeviceEvent&);
template void AudioSettingBloc::publish(const UpdateRingDeviceEvent&);
template void AudioSettingBloc::publish(const OnSetNewAudioDevicesOnCall&);
template void AudioSettingBloc::publish(const UpdateInputVolumeEvent&);
template void AudioSettingBloc::publish(const UpdateOutputVolumeEvent&);
template void AudioSettingBloc::publish(const UpdateRingVolumeEvent&);
template void AudioSettingBloc::publish(const StartMicrophoneRecordingTestEvent&);
template void AudioSettingBloc::publish(const StopMicrophoneRecordingTestEvent&);
template void AudioSettingBloc::publish(const StartMicrophonePlaybackTestEvent&);
template void AudioSettingBloc::publish(const StopMicrophonePlaybackTestEvent&);
template void AudioSettingBloc::publish(const TestRingtoneEvent&);
template void AudioSettingBloc::publish(const StopRingtoneTestEvent&);

// Starts in the initial state and ties event types to their handlers. Handlers with device or text
// data take the event by value and move it on, so the coroutine owns its copy while it is
// suspended. The ports are callables that may be unset, which is why they are tested before they
// are called.
AudioSettingBloc::AudioSettingBloc(AudioSettingBlocPorts ports, QObject* parent)
    : Bloc(AudioSettingState(AudioSettingInitial{})), ports_(std::move(ports)) {
  if (parent) setParent(parent);
  on<SetDefaultAudioSettingsEvent>([this](SetDefaultAudioSettingsEvent e) { return onSetDefault(e); });
  on<InitializeAudioSettingsEvent>([this](InitializeAudioSettingsEvent e) { return onInitialize(e); });
  on<ResetAudioSettingsEvent>([this](ResetAudioSettingsEvent e) { return onReset(std::move(e)); });
  on<UpdateInputDeviceEvent>([this](UpdateInputDeviceEvent e) { return onUpdateInput(std::move(e)); });
  on<OnSetNewAudioDevicesOnCall>([this](OnSetNewAudioDevicesOnCall e) { return onPairOnCall(std::move(e)); });
  on<UpdateOutputDeviceEvent>([this](UpdateOutputDeviceEvent e) { return onUpdateOutput(std::move(e)); });
  on<UpdateRingDeviceEvent>([this](UpdateRingDeviceEvent e) { return onUpdateRing(std::move(e)); });
  on<UpdateInputVolumeEvent>([this](UpdateInputVolumeEvent e) { return onInputVolume(e); });
  on<UpdateOutputVolumeEvent>([this](UpdateOutputVolumeEvent e) { return onOutputVolume(e); });
  on<UpdateRingVolumeEvent>([this](UpdateRingVolumeEvent e) { return onRingVolume(e); });
  on<SetNewAudioSettingsEvent>([this](SetNewAudioSettingsEvent e) { return onSetNew(std::move(e)); });
  on<RefreshAudioDevicesEvent>([this](RefreshAudioDevicesEvent e) { return onRefresh(e); });
  registerTests();
}

AudioSettingBloc::~AudioSettingBloc() {
  // The delayed hot-plug callback holds this and reads members, so it is cancelled first, before
  // anything it uses is taken down.
  deviceChangeDebounce_.cancel();
  releaseTests();
}

void AudioSettingBloc::followSystemVolume(platform::system_volume::SystemVolume* volume) {
  if (!volume) return;
  // The flag true marks the change as coming from the system volume, which keeps onOutputVolume
  // from writing the value back there. Passing this as the context lets Qt drop the connection
  // when the bloc is destroyed.
  connect(volume, &platform::system_volume::SystemVolume::outputVolumeChanged, this,
          [this](double v) { add(UpdateOutputVolumeEvent{v, true}); });
}

// Puts the message on a copy of the loaded state, so the devices, lists and volumes stay on show
// beside the error. With no loaded state there is nothing to attach it to and the message is
// dropped; the start-up handlers emit AudioSettingError instead.
void AudioSettingBloc::showError(const QString& message) {
  const AudioSettingLoaded* now = loaded();
  if (!now) return;
  AudioSettingLoaded next = now->copyWith();
  next.errorMessage = message;
  emitLoaded(std::move(next));
}

void AudioSettingBloc::onError(const char* what) {
  Log::e(QStringLiteral("AudioSettingBloc: error ") + QString::fromUtf8(what));
}

// Turns a device name into the id that WebRTC selects by. A port that throws, a port that is not
// set and a name that is not found all end in nullopt, so callers have one case to handle. A miss
// logs the devices of that kind to show which names were on offer.
std::optional<QString> AudioSettingBloc::getWebRTCDeviceId(const QString& label, const QString& kind) const {
  QList<webrtc::MediaDeviceInfo> all;
  try {
    if (ports_.mediaDevices) all = ports_.mediaDevices();
  } catch (const std::exception& e) {
    Log::d(QStringLiteral("AudioSettingBloc: getWebRTCDeviceId error: ") + text(e.what()));
    return std::nullopt;
  }
  if (auto id = findWebRTCDeviceId(all, label, kind)) return id;
  QStringList listed;
  for (const auto& d : all)
    if (d.kind == kind) listed << d.label + QStringLiteral(" (") + d.deviceId + QStringLiteral(")");
  Log::d(QStringLiteral("AudioSettingBloc: no WebRTC ") + kind + QStringLiteral(" device for \"") + label +
         QStringLiteral("\"; available: ") + listed.join(QStringLiteral(", ")));
  return std::nullopt;
}

// Searches in two passes so that an exact label wins over a partial one wherever it stands in the
// list. With the labels "Headset Pro" and "Headset", a search for "Headset" returns the second,
// although the first contains the text too.
std::optional<QString> AudioSettingBloc::findWebRTCDeviceId(const QList<webrtc::MediaDeviceInfo>& devices,
                                                            const QString& label, const QString& kind) {
  for (const auto& d : devices)
    if (d.kind == kind && d.label == label) return d.deviceId;
  // Here either text may contain the other, as the two sources can name one device differently:
  // "Headset" finds "Default - Headset" and the reverse holds as well. Devices without a label are
  // left out, because every text contains the empty one and they would match any search.
  for (const auto& d : devices)
    if (d.kind == kind && !d.label.isEmpty() && (d.label.contains(label) || label.contains(d.label))) return d.deviceId;
  return std::nullopt;
}

// Failures end here in the log and are not passed on. When no id is found the port is not called,
// so whatever input WebRTC was using stays selected.
void AudioSettingBloc::setWebRTCAudioInput(const QString& label) {
  try {
    const auto id = getWebRTCDeviceId(label, QStringLiteral("audioinput"));
    if (!id) {
      Log::d(QStringLiteral("Skipping WebRTC input device selection - device not found: ") + label);
      return;
    }
    if (ports_.selectAudioInput) ports_.selectAudioInput(*id);
  } catch (const std::exception& e) {
    Log::d(QStringLiteral("Error setting WebRTC audio input device: ") + text(e.what()));
  }
}

// Same rule as for the microphone: a missing device or a failing port is logged and the caller
// goes on. Callers that must know about a failure learn of it from routeTones, not from here.
void AudioSettingBloc::setWebRTCAudioOutput(const QString& description) {
  try {
    const auto id = getWebRTCDeviceId(description, QStringLiteral("audiooutput"));
    if (!id) {
      Log::d(QStringLiteral("Skipping WebRTC output device selection - device not found: ") + description);
      return;
    }
    if (ports_.selectAudioOutput) ports_.selectAudioOutput(*id);
  } catch (const std::exception& e) {
    Log::d(QStringLiteral("Error setting WebRTC audio output device: ") + text(e.what()));
  }
}

QCoro::Task<> AudioSettingBloc::routeTones(QString description) {
  // Both asked at once; the first failure is passed on once both have answered.
  std::exception_ptr failure;
  // Both calls are made before either is awaited, so the two run side by side. A port that is not
  // set leaves an empty task, which the tests below keep from being awaited.
  QCoro::Task<> dtmf = ports_.setDtmfOutputDevice ? ports_.setDtmfOutputDevice(description) : QCoro::Task<>{};
  QCoro::Task<> ring = ports_.setRingAudioOutput ? ports_.setRingAudioOutput(description) : QCoro::Task<>{};
  if (ports_.setDtmfOutputDevice) {
    try {
      co_await std::move(dtmf);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (ports_.setRingAudioOutput) {
    try {
      co_await std::move(ring);
    } catch (...) {
      // The ring task is awaited even after the first has failed, and its own error is kept only
      // if there is none yet. When both fail the caller sees the DTMF error.
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

// Only the tones can make this fail, since the two WebRTC selections swallow their errors. An
// exception from here therefore means that the selections were already attempted.
QCoro::Task<> AudioSettingBloc::applyDevices(AudioInputDevice input, AudioOutputDevice output) {
  setWebRTCAudioInput(input.label);
  setWebRTCAudioOutput(output.description);
  co_await routeTones(output.description);
}

QCoro::Task<QList<AudioInputDevice>> AudioSettingBloc::settledInputs() {
  // The lister is copied into this coroutine's frame and stays there until the wait is over, so
  // the wait works on that copy and not on the member.
  InputLister lister = ports_.listInputs;
  QList<AudioInputDevice> raw = co_await waitForInputDevices(lister);
  co_return raw;
}

// ---------------------------------------------------------------------------------
// Start-up and loads.

QCoro::Task<> AudioSettingBloc::onSetDefault(SetDefaultAudioSettingsEvent) {
  auto alive = guard();
  try {
    // An existing record ends the handler here, so defaults are chosen and written only when
    // nothing has been stored yet.
    if (co_await AudioSettingsPrefs::getUserDevicePreference()) co_return;
    const QList<AudioInputDevice> raw = co_await alive(settledInputs());
    Log::d(buildInputDeviceListLog(QStringLiteral("AudioSettingBloc: _onSetDefaultAudioSettingsEvent -> SYSTEM INPUT DEVICES"), raw));
    inputDevices_ = filterInputDevices(raw);
    Log::d(buildInputDeviceListLog(QStringLiteral("AudioSettingBloc: _onSetDefaultAudioSettingsEvent -> FILTERED INPUT DEVICES"), inputDevices_));
    co_await core::time::sleep(core::time::Millis(500));
    alive.check();
    const QList<AudioOutputDevice> rawOut = ports_.outputDevices ? ports_.outputDevices() : QList<AudioOutputDevice>{};
    Log::d(buildOutputDeviceListLog(QStringLiteral("AudioSettingBloc: _onSetDefaultAudioSettingsEvent -> SYSTEM OUTPUT DEVICES"), rawOut));
    outputDevices_ = filterOutputDevices(rawOut);
    Log::d(buildOutputDeviceListLog(QStringLiteral("AudioSettingBloc: _onSetDefaultAudioSettingsEvent -> FILTERED OUTPUT DEVICES"), outputDevices_));
    // Ring tones are offered on the same devices as calls, so a check that outputDevices_ is not
    // empty covers this list as well.
    ringDevices_ = outputDevices_;
    if (inputDevices_.isEmpty() || outputDevices_.isEmpty()) throw std::runtime_error("no microphone or no output device");
    const AudioInputDevice input = inputDevices_.first();
    const AudioOutputDevice output = outputDevices_.first();
    Log::d(triple(QStringLiteral("AudioSettingBloc: _onSetDefaultAudioSettingsEvent -> FIRST LAUNCH DEFAULTS"), input.label,
                  output.description, output.description));
    co_await alive(applyDevices(input, output));
    // Output and ring start on the same device and the volumes at 0.8, the value the loads also
    // use for a missing volume. The handler saves this record but emits no loaded state; that is
    // left to a load.
    Json j = Json::object();
    j["ringDevice"] = output.description.toStdString();
    j["outputDevice"] = output.description.toStdString();
    j["inputDevice"] = input.label.toStdString();
    j["inputVolume"] = 0.8;
    j["previousInputDevice"] = input.label.toStdString();
    j["previousOutputDevice"] = output.description.toStdString();
    j["outputVolume"] = 0.8;
    j["ringVolume"] = 0.8;
    j["isBluetooth"] = false;
    j["useSeparateRingDevice"] = false;
    j["lastUpdated"] = AudioSettingsPrefs::nowText().toStdString();
    co_await AudioSettingsPrefs::setUserDevicePreference(core::toQString(j));
  } catch (const core::OwnerGone&) {
    // The end of the owner is passed on before the general handler can see it, so it stops the
    // coroutine and is not turned into an error state. The other handlers keep the same order of
    // catch clauses.
    throw;
  } catch (const std::exception& e) {
    if (alive) emit(AudioSettingError{QStringLiteral("Error initializing audio settings: ") + text(e.what())});
  }
}

// Shows the loading state, refreshes the three lists and then hands over to one of two loads. What
// the loads or recover() throw lands in the catch below and becomes AudioSettingError, the state
// shown when there is no microphone or no output at all.
QCoro::Task<> AudioSettingBloc::onInitialize(InitializeAudioSettingsEvent e) {
  auto alive = guard();
  emit(AudioSettingLoading{});
  try {
    co_await core::time::sleep(core::time::Millis(300));
    alive.check();
    const QList<AudioInputDevice> raw = co_await alive(settledInputs());
    Log::d(buildInputDeviceListLog(QStringLiteral("AudioSettingBloc: _fetchAvailableDevices -> SYSTEM INPUT DEVICES"), raw));
    inputDevices_ = filterInputDevices(raw);
    Log::d(buildInputDeviceListLog(QStringLiteral("AudioSettingBloc: _fetchAvailableDevices -> FILTERED INPUT DEVICES"), inputDevices_));
    const QList<AudioOutputDevice> first = ports_.outputDevices ? ports_.outputDevices() : QList<AudioOutputDevice>{};
    co_await core::time::sleep(core::time::Millis(500));
    alive.check();
    // The outputs are asked for twice, 500 ms apart, and the second answer is the one used. If the
    // first answer was empty, the port is not asked again and the list last kept by processDevices
    // is used, which is itself empty before any hot-plug has been processed.
    const QList<AudioOutputDevice> rawOut =
        first.isEmpty() ? lastKnownOutputDevices_ : (ports_.outputDevices ? ports_.outputDevices() : first);
    Log::d(buildOutputDeviceListLog(QStringLiteral("AudioSettingBloc: _fetchAvailableDevices -> SYSTEM OUTPUT DEVICES"), rawOut));
    outputDevices_ = filterOutputDevices(rawOut);
    Log::d(buildOutputDeviceListLog(QStringLiteral("AudioSettingBloc: _fetchAvailableDevices -> FILTERED OUTPUT DEVICES"), outputDevices_));
    ringDevices_ = outputDevices_;
    if (e.isUserTriggered) co_await alive(userLoad(e.isOnCall));
    else co_await alive(startupLoad(e.isOnCall));
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    if (alive) emit(AudioSettingError{QStringLiteral("Failed to load audio devices: ") + text(ex.what())});
  }
}

// Requires non-empty lists, as first() must not be called on an empty one. Both loads and
// recover() test the inputs and outputs before calling it, and the ring list is a copy of the
// outputs. The volumes keep the defaults of the state type.
AudioSettingLoaded AudioSettingBloc::firstOfEachList() const {
  AudioSettingLoaded s;
  s.availableInputDevices = inputDevices_;
  s.availableOutputDevices = outputDevices_;
  s.availableRingDevices = ringDevices_;
  s.inputDevice = inputDevices_.first();
  s.outputDevice = outputDevices_.first();
  s.ringDevice = ringDevices_.first();
  return s;
}

// Picks the devices when the app starts by itself. With no record, the first of each list is taken
// and nothing is saved. With one, the stored devices are looked up, unless they are just the first
// of each list, in which case the devices noted before a fallback may come back. The failure text
// and the volumes live outside the try block because recover() needs them afterwards.
QCoro::Task<> AudioSettingBloc::startupLoad(bool isOnCall) {
  auto alive = guard();
  std::optional<Json> partial;
  std::optional<QString> failure;
  try {
    if (inputDevices_.isEmpty() || outputDevices_.isEmpty()) throw std::runtime_error("no microphone or no output device");
    const std::optional<QString> raw = co_await AudioSettingsPrefs::getUserDevicePreference();
    AudioSettingLoaded s = firstOfEachList();
    if (raw) {
      const StoredRecord r = StoredRecord::read(*raw);
      partial = takeVolumes(r, s);
      // True when the record names exactly the first microphone and the first output, which is
      // what fallbackToSystemDevice stores. Say the lists start with "Built-in" and "Speakers" and
      // the record holds those two plus a previous "USB Mic" and "USB Out": the USB pair is chosen
      // if it is plugged in. Any device of the pair that is missing falls back to the first of its
      // list.
      const bool storedIsDefault = r.inputDevice && r.outputDevice && *r.inputDevice == inputDevices_.first().label &&
                                   *r.outputDevice == outputDevices_.first().description;
      if (storedIsDefault) {
        if (r.previousInput && r.previousOutput && r.previousRing) {
          // A fallback moved off these devices: the ones used before come back.
          s.inputDevice = firstWhere(inputDevices_, [&](const auto& d) { return d.label == *r.previousInput; })
                              .value_or(inputDevices_.first());
          s.outputDevice = firstWhere(outputDevices_, [&](const auto& d) { return d.description == *r.previousOutput; })
                               .value_or(outputDevices_.first());
          s.ringDevice = firstWhere(ringDevices_, [&](const auto& d) { return d.description == *r.previousOutput; })
                             .value_or(ringDevices_.first());
        }
      } else {
        // Each device is looked up on its own, so an unplugged output does not cost the user a
        // microphone that is still there.
        s.inputDevice = findStored(inputDevices_, r.inputDevice, inText).value_or(inputDevices_.first());
        s.outputDevice = findStored(outputDevices_, r.outputDevice, outText).value_or(outputDevices_.first());
        s.ringDevice = findStored(ringDevices_, r.ringDevice, outText).value_or(ringDevices_.first());
      }
      // The record is written back with the devices really chosen. If the stored output was not
      // found, its name is replaced here by the first output, so a later load no longer looks for
      // it.
      const Json record = nineKeys(s.ringDevice.description, s.outputDevice.description, s.inputDevice.label,
                                   r.inputVolume, r.outputVolume, r.ringVolume, r.isBluetooth, r.useSeparateRingDevice);
      co_await AudioSettingsPrefs::setUserDevicePreference(core::toQString(record));
      Log::d(QStringLiteral("AudioSettingBloc: Launch Source: APP auto-launch (may be restoring previously connected device)"));
      Log::d(triple(QStringLiteral("AudioSettingBloc: new devices"), s.inputDevice.label, s.outputDevice.description,
                    s.ringDevice.description));
      Log::d(triple(QStringLiteral("AudioSettingBloc: previous devices"), r.previousInput.value_or(QString()),
                    r.previousOutput.value_or(QString()), r.previousRing.value_or(QString())));
    }
    // During a call the devices are shown but not applied, so the load does not move the audio of
    // the call.
    if (!isOnCall) co_await alive(applyDevices(s.inputDevice, s.outputDevice));
    emitLoaded(std::move(s));
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& e) {
    failure = text(e.what());
  }
  // Recovery runs after the try block because C++ does not allow co_await inside a catch handler;
  // the handler only notes the text. If reading the record threw, partial is still empty and
  // recover() works with default volumes.
  if (failure && alive) co_await recover(*failure, partial);
}

// Load asked for by the user. Unlike startupLoad it looks up the stored devices even when they are
// the first of their lists and ignores the previous ones, so a choice of the default devices stays
// as it was made.
QCoro::Task<> AudioSettingBloc::userLoad(bool isOnCall) {
  auto alive = guard();
  std::optional<Json> partial;
  std::optional<QString> failure;
  try {
    if (inputDevices_.isEmpty() || outputDevices_.isEmpty()) throw std::runtime_error("no microphone or no output device");
    const std::optional<QString> raw = co_await AudioSettingsPrefs::getUserDevicePreference();
    AudioSettingLoaded s = firstOfEachList();
    bool apply = true;
    if (raw) {
      const StoredRecord r = StoredRecord::read(*raw);
      partial = takeVolumes(r, s);
      const auto input = findStored(inputDevices_, r.inputDevice, inText);
      const auto output = findStored(outputDevices_, r.outputDevice, outText);
      const auto ring = findStored(ringDevices_, r.ringDevice, outText);
      // What is stored is what is shown and applied: each device found, the first of
      // its list only where one was not found.
      s.inputDevice = input.value_or(inputDevices_.first());
      s.outputDevice = output.value_or(outputDevices_.first());
      s.ringDevice = ring.value_or(ringDevices_.first());
      const Json record = nineKeys(s.ringDevice.description, s.outputDevice.description, s.inputDevice.label,
                                   r.inputVolume, r.outputVolume, r.ringVolume, r.isBluetooth, r.useSeparateRingDevice);
      co_await AudioSettingsPrefs::setUserDevicePreference(core::toQString(record));
    }
    Log::d(triple(QStringLiteral("AudioSettingBloc: Launch Source -> USER triggered"), s.inputDevice.label,
                  s.outputDevice.description, s.ringDevice.description));
    if (!isOnCall && apply) co_await alive(applyDevices(s.inputDevice, s.outputDevice));
    emitLoaded(std::move(s));
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& e) {
    failure = text(e.what());
  }
  if (failure && alive) co_await recover(*failure, partial);
}

// Last resort of both loads: shows the first device of each list with the error text and replaces
// the record to match. Both parameters refer to locals of the calling coroutine, so the call has
// to be awaited at once, as both callers do.
QCoro::Task<> AudioSettingBloc::recover(const QString& error, const std::optional<Json>& partial) {
  qWarning().noquote() << QStringLiteral("Error loading audio settings: ") + error;
  // With no device to show, the exception leaves through the load and reaches onInitialize, which
  // emits AudioSettingError.
  if (inputDevices_.isEmpty() || outputDevices_.isEmpty()) throw std::runtime_error("no microphone or no output device");
  AudioSettingLoaded s = firstOfEachList();
  s.errorMessage = QStringLiteral("Using default settings due to error: ") + error;
  emitLoaded(s);
  // Volumes that were read before the failure are kept in the new record. If the stored input
  // volume was 0.3 and applying the devices failed, 0.3 is saved again; if the record itself could
  // not be read, 0.8 is saved.
  const auto num = [&](const char* k) { return partial && partial->contains(k) ? (*partial)[k].get<double>() : 0.8; };
  const bool separate = partial && partial->contains("useSeparateRingDevice") && (*partial)["useSeparateRingDevice"].get<bool>();
  const Json record = nineKeys(s.ringDevice.description, s.outputDevice.description, s.inputDevice.label,
                               num("inputVolume"), num("outputVolume"), num("ringVolume"), false, separate);
  co_await AudioSettingsPrefs::setUserDevicePreference(core::toQString(record));
  Log::d(triple(QStringLiteral("AudioSettingBloc: _loadAudioSettingsWithDevices: Fallback triggered (catch exception) -> "
                               "AudioSettings initialized via recovery path"),
                s.inputDevice.label, s.outputDevice.description, s.ringDevice.description));
}

// ---------------------------------------------------------------------------------
// Hot-plug.

void AudioSettingBloc::outputDevicesChanged(const QList<AudioOutputDevice>& devices) {
  // The watcher may report a list that did not change; one list is handled once.
  if (devices.size() == lastDelivered_.size() &&
      std::equal(devices.begin(), devices.end(), lastDelivered_.begin(),
                 [](const auto& a, const auto& b) { return a.name == b.name && a.description == b.description; }))
    return;
  lastDelivered_ = devices;
  // The callback reads this member when it fires, not the list that started the timer, so it works
  // on the newest list delivered by then. If that list compares equal by name to the last known
  // one, nothing is processed.
  pendingList_ = devices;
  deviceChangeDebounce_ = core::time::singleShot(core::time::Millis(kDebounceMs), this, [this] {
    if (!listsEqualByName(pendingList_, lastKnownOutputDevices_)) processDevices(pendingList_);
  });
}

// Works out what was plugged in or removed by comparing lower-case names with the last known list,
// then queues events; it changes no device itself. A reset means switch to the given output, a
// refresh means only update the lists. With no loaded state it just records the new list.
void AudioSettingBloc::processDevices(const QList<AudioOutputDevice>& devices) {
  const QList<AudioOutputDevice> previous = lastKnownOutputDevices_;
  QSet<QString> previousNames, newNames;
  for (const auto& d : previous) previousNames.insert(d.name.toLower());
  for (const auto& d : devices) newNames.insert(d.name.toLower());
  const QList<AudioOutputDevice> filtered = filterOutputDevices(devices);
  QSet<QString> offered;
  for (const auto& d : filtered) offered.insert(d.name.toLower());
  QList<AudioOutputDevice> added, gone;
  // Only a device the lists offer can become the output: one the filter removes (a
  // microphone's loop-back, a virtual device) is never switched to.
  for (const auto& d : devices)
    if (!previousNames.contains(d.name.toLower()) && offered.contains(d.name.toLower()) && !isJunkDevice(d)) added << d;
  // The previous list is the filtered one from the last run, so a device that was never offered
  // cannot be counted as removed.
  for (const auto& d : previous)
    if (!newNames.contains(d.name.toLower()) && !isJunkDevice(d)) gone << d;
  Log::d(buildOutputDeviceListLog(QStringLiteral("AudioSettingBloc: _processDevices -> SYSTEM OUTPUT DEVICES"), devices));
  Log::d(buildOutputDeviceListLog(QStringLiteral("AudioSettingBloc: _processDevices -> FILTERED OUTPUT DEVICES"), filtered));
  if (const AudioSettingLoaded* s = loaded()) {
    const auto containsCurrent = [&] {
      for (const auto& d : filtered)
        if (d.name.toLower() == s->outputDevice.name.toLower()) return true;
      return false;
    };
    // The devices are copied out of the state before add() is called, so the code below does not
    // depend on the state object that s points to.
    const AudioOutputDevice current = s->outputDevice;
    const AudioInputDevice currentInput = s->inputDevice;
    const AudioOutputDevice currentRing = s->ringDevice;
    if (!added.isEmpty()) {
      Log::d(buildOutputDeviceListLog(QStringLiteral("AudioSettingBloc: _processDevices -> NEWLY CONNECTED DEVICES"), added));
      std::optional<AudioOutputDevice> target;
      // With at most one output known before, a new device is taken at once: from "Speakers" alone
      // to "Speakers" and "Headset", the headset becomes the target. If several arrive together,
      // the one the system lists first and that passes isValidOutputDevice wins; the 9999 only
      // ranks a device missing from the list last.
      if (previous.size() <= 1) {
        QList<AudioOutputDevice> ordered = added;
        std::stable_sort(ordered.begin(), ordered.end(), [&](const auto& a, const auto& b) {
          const auto pos = [&](const AudioOutputDevice& d) {
            const qsizetype i = devices.indexOf(d);
            return i < 0 ? 9999 : int(i);
          };
          return pos(a) < pos(b);
        });
        target = firstWhere(ordered, [](const auto& d) { return isValidOutputDevice(d); });
      } else if (filtered.size() > 1 && containsCurrent()) {
        // The user already had a choice of outputs and the current one is still there, so a
        // further device does not take over. With "Speakers" and "Headset" known and the headset
        // in use, plugging in "Monitor" leads to a refresh only.
        target.reset();
      } else {
        target = firstWhere(added, [](const auto& d) { return isValidOutputDevice(d); });
      }
      if (target) {
        Log::d(QStringLiteral("AudioSettingBloc: NEW OUTPUT DEVICE FOUND -> PREPARE SWITCH TO -> ") + target->description +
               QStringLiteral(" (") + target->name + QStringLiteral(")"));
        add(ResetAudioSettingsEvent{*target});
      } else {
        Log::d(buildOutputDeviceListLog(QStringLiteral("AudioSettingBloc: NO SUITABLE DEFAULT FOUND → REFRESH LISTS ONLY"),
                                        filterOutputDevices(added)));
        add(RefreshAudioDevicesEvent{});
      }
    }
    // If the filter leaves nothing to switch to, no event is queued and the loaded state keeps its
    // last device. Otherwise the current output decides: still listed means refresh, gone means
    // reset to the first offered output.
    if (!gone.isEmpty() && !filtered.isEmpty()) {
      Log::d(buildOutputDeviceListLog(QStringLiteral("AudioSettingBloc: _processDevices -> DISCONNECTED OUTPUT DEVICES"), gone));
      bool stillThere = false;
      for (const auto& d : filtered)
        if (d.name.toLower() == current.name.toLower()) stillThere = true;
      if (stillThere) {
        Log::d(QStringLiteral("ACTION -> DISCONNECT event detected -> REFRESH UI devices only"));
        Log::d(triple(QStringLiteral("AudioSettingBloc: CURRENT OUTPUT DEVICE STILL PRESENT"), currentInput.label,
                      current.description, currentRing.description));
        add(RefreshAudioDevicesEvent{});
      } else {
        Log::d(QStringLiteral("AudioSettingBloc: CURRENT OUTPUT DEVICE DISCONNECTED"));
        Log::d(QStringLiteral("FALLBACK -> on below mentioned device ") + filtered.first().description);
        add(ResetAudioSettingsEvent{filtered.first()});
      }
    }
  }
  // Set on every path, also without a loaded state, since the next comparison starts from it.
  // onReset and onRefresh take it as the list of outputs to offer, so it has to be the filtered
  // list.
  lastKnownOutputDevices_ = filtered;
}

// Finds the microphone that goes with the new output and queues the switch, which onSetNew carries
// out. A shrunken output list or an error leads to fallbackToSystemDevice instead.
QCoro::Task<> AudioSettingBloc::onReset(ResetAudioSettingsEvent e) {
  const AudioSettingLoaded* s = loaded();
  if (!s) co_return;
  // Taken before the first wait, because the state behind s may be replaced while the microphones
  // are being listed.
  const qsizetype shown = s->availableOutputDevices.size();
  auto alive = guard();
  try {
    const QList<AudioInputDevice> raw = co_await alive(settledInputs());
    Log::d(buildInputDeviceListLog(QStringLiteral("AudioSettingBloc: _onResetAudioSettings -> SYSTEM INPUT DEVICES"), raw));
    inputDevices_ = filterInputDevices(raw);
    Log::d(buildInputDeviceListLog(QStringLiteral("AudioSettingBloc: _onResetAudioSettings -> FILTERED INPUT DEVICES"), inputDevices_));
    // Fewer outputs than the state shows means a device was removed. If three were shown and two
    // are left, the output named in the event is not used and the first of each list is taken,
    // with the old devices noted for a later return.
    if (lastKnownOutputDevices_.size() < shown) {
      fallbackToSystemDevice(inputDevices_, lastKnownOutputDevices_);
      co_return;
    }
    std::optional<AudioInputDevice> input;
    for (const auto& d : inputDevices_) {
      const bool match = isMatchingDevice(d.label, e.outputDevice.description);
      Log::d(QStringLiteral("AudioSettingBloc: isMatchingDevice Input=") + d.label + QStringLiteral(", Output=") +
             e.outputDevice.description + QStringLiteral(" -> ") + yesNo(match));
      if (match) {
        input = d;
        break;
      }
    }
    // No microphone belongs to this output, as with plain speakers, so the first one is used. With
    // no microphone at all the exception below leads to the fallback, which logs an error and
    // changes nothing.
    if (!input && !inputDevices_.isEmpty()) input = inputDevices_.first();
    if (!input) throw std::runtime_error("no microphone");
    Log::d(triple(QStringLiteral("AudioSettingBloc: _onResetAudioSettings STARTED SWITCHING DEVICES →"), input->label,
                  e.outputDevice.description, e.outputDevice.description));
    Log::d(QStringLiteral("AudioSettingBloc: _switchToNewDevice -> NEW DEFAULT DEVICE APPLIED"));
    // The false says that the devices in use so far are not noted as previous ones: this is a move
    // to a device that was plugged in, not a retreat from one that is gone.
    add(SetNewAudioSettingsEvent{*input, e.outputDevice, inputDevices_, lastKnownOutputDevices_, false});
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    qWarning().noquote() << QStringLiteral("AudioSettingBloc: _onResetAudioSettings error: ") + text(ex.what());
    if (alive) fallbackToSystemDevice(inputDevices_, lastKnownOutputDevices_);
  }
}

void AudioSettingBloc::fallbackToSystemDevice(const QList<AudioInputDevice>& inputs,
                                              const QList<AudioOutputDevice>& outputs) {
  const QList<AudioInputDevice> fi = filterInputDevices(inputs);
  const QList<AudioOutputDevice> fo = filterOutputDevices(outputs);
  if (fi.isEmpty() || fo.isEmpty()) {
    onError("fallback: no microphone or no output device to fall back on");
    return;
  }
  Log::d(triple(QStringLiteral("AudioSettingBloc: _fallbackToSystemDevice -> FALLBACK APPLIED"), fi.first().label,
                fo.first().description, fo.first().description));
  // The true makes onSetNew store the devices shown until now as previousInput, previousOutput and
  // previousRing. startupLoad uses them to return to these devices once they are plugged in again
  // at a later start.
  add(SetNewAudioSettingsEvent{fi.first(), fo.first(), inputs, outputs, true});
}

QCoro::Task<> AudioSettingBloc::onRefresh(RefreshAudioDevicesEvent) {
  if (!loaded()) co_return;
  auto alive = guard();
  try {
    const QList<AudioInputDevice> raw = co_await alive(settledInputs());
    Log::d(buildInputDeviceListLog(QStringLiteral("AudioSettingBloc: _onRefreshAudioDevicesEvent -> SYSTEM INPUT DEVICES"), raw));
    inputDevices_ = filterInputDevices(raw);
    Log::d(buildInputDeviceListLog(QStringLiteral("AudioSettingBloc: _onRefreshAudioDevicesEvent -> FILTERED INPUT DEVICES"), inputDevices_));
    // The state is fetched again after the wait, so changes made meanwhile are kept and only the
    // lists are replaced. The selected devices are not touched.
    const AudioSettingLoaded* s = loaded();
    if (!s) co_return;
    AudioSettingLoaded next = s->copyWith();
    next.availableInputDevices = inputDevices_;
    next.availableOutputDevices = lastKnownOutputDevices_;
    next.availableRingDevices = lastKnownOutputDevices_;
    emitLoaded(std::move(next));
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    showError(QStringLiteral("Failed to refresh audio devices: ") + text(ex.what()));
  }
}

// Carries out a switch prepared by onReset or by the fallback: route first, then save, then show.
// Because the state comes last, a failed routing or save leaves the old devices on show with an
// error text.
QCoro::Task<> AudioSettingBloc::onSetNew(SetNewAudioSettingsEvent e) {
  const AudioSettingLoaded* s = loaded();
  if (!s) co_return;
  const AudioSettingLoaded before = *s;
  // The place is taken before the first wait, so places are handed out in the order in which the
  // handlers began and not in the order in which their routing finished. The user's changes below
  // do the same.
  AudioSettingsPrefs::Place place = AudioSettingsPrefs::takePlace();
  auto alive = guard();
  try {
    bool inCall = false;
    try {
      // A port that is not set or that throws counts as no call, so the microphone is then
      // selected here.
      inCall = ports_.hasActiveCalls && ports_.hasActiveCalls();
    } catch (...) {
      inCall = false;
    }
    // During a call the call state machine moves the call to the new microphone.
    if (!inCall) setWebRTCAudioInput(e.inputDevice.label);
    setWebRTCAudioOutput(e.outputDevice.description);
    co_await alive(routeTones(e.outputDevice.description));
    const bool savePrevious = e.savePrevious;
    const AudioInputDevice in = e.inputDevice;
    const AudioOutputDevice out = e.outputDevice;
    // Captures copies only, so the change does not depend on this object or on the state as it is
    // when the record is updated. It touches just its own keys and leaves the volumes in the
    // record as they are.
    const AudioSettingsPrefs::Change change = [=](Json& r) {
      r["inputDevice"] = in.label.toStdString();
      r["outputDevice"] = out.description.toStdString();
      r["ringDevice"] = out.description.toStdString();
      if (savePrevious) {
        r["previousInput"] = before.inputDevice.label.toStdString();
        r["previousOutput"] = before.outputDevice.description.toStdString();
        r["previousRing"] = before.ringDevice.description.toStdString();
      }
    };
    co_await alive(place.update(change));
    // Built on the state as it is now and not on the copy from the start, so a volume moved during
    // the routing is not lost.
    const AudioSettingLoaded* now = loaded();
    if (!now) co_return;
    AudioSettingLoaded next = now->copyWith();
    next.inputDevice = e.inputDevice;
    next.outputDevice = e.outputDevice;
    next.ringDevice = e.outputDevice;
    next.availableInputDevices = e.availableInputDevices;
    next.availableOutputDevices = e.availableOutputDevices;
    next.availableRingDevices = e.availableOutputDevices;
    emitLoaded(std::move(next));
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    showError(QStringLiteral("Failed to apply new audio devices: ") + text(ex.what()));
  }
}

// ---------------------------------------------------------------------------------
// The user's changes.

void AudioSettingBloc::setInputFromOutput(const AudioOutputDevice& output, bool isOnCall) {
  const AudioSettingLoaded* s = loaded();
  if (!s || s->availableInputDevices.isEmpty()) return;
  try {
    AudioInputDevice input = s->availableInputDevices.first();
    // The first output goes with the first microphone without any name matching. For any other
    // output the first matching microphone is taken, and if none matches the first of the list
    // stays, so a pair is queued in either case.
    const bool isFirst = !s->availableOutputDevices.isEmpty() && s->availableOutputDevices.first().name == output.name;
    if (!isFirst) {
      for (const auto& d : s->availableInputDevices) {
        const bool match = isMatchingDevice(d.label, output.description);
        Log::d(QStringLiteral("AudioSettingBloc: setInputFromOutput → Input=") + d.label + QStringLiteral(", Output=") +
               output.description + QStringLiteral(" -> ") + yesNo(match));
        if (match) {
          input = d;
          break;
        }
      }
    }
    add(OnSetNewAudioDevicesOnCall{input, output, isOnCall});
  } catch (const std::exception& e) {
    Log::d(QStringLiteral("AudioSettingBloc: Error in setInputFromOutput ") + text(e.what()) + QStringLiteral(", stacktrace: "));
    fallbackToSystemDevice(s->availableInputDevices, s->availableOutputDevices);
  }
}

// The counterpart for a microphone picked during a call. It tells the first microphone by id where
// the other direction compares names, and trims both texts before matching.
void AudioSettingBloc::setOutputFromInput(const AudioInputDevice& input, bool isOnCall) {
  const AudioSettingLoaded* s = loaded();
  if (!s || s->availableOutputDevices.isEmpty()) return;
  try {
    AudioOutputDevice output = s->availableOutputDevices.first();
    const bool isFirst = !s->availableInputDevices.isEmpty() && s->availableInputDevices.first().id == input.id;
    if (!isFirst) {
      for (const auto& d : s->availableOutputDevices) {
        const bool match = isMatchingDevice(input.label.trimmed(), d.description.trimmed());
        Log::d(QStringLiteral("AudioSettingBloc: setOutputFromInput → Input=") + input.label + QStringLiteral(", Output=") +
               d.description + QStringLiteral(" -> ") + yesNo(match));
        if (match) {
          output = d;
          break;
        }
      }
    }
    add(OnSetNewAudioDevicesOnCall{input, output, isOnCall});
  } catch (const std::exception& e) {
    Log::d(QStringLiteral("AudioSettingBloc: Error in setOutputFromInput ") + text(e.what()));
    fallbackToSystemDevice(s->availableInputDevices, s->availableOutputDevices);
  }
}

QCoro::Task<> AudioSettingBloc::onUpdateInput(UpdateInputDeviceEvent e) {
  const AudioSettingLoaded* s = loaded();
  if (!s) co_return;
  AudioSettingsPrefs::Place place = AudioSettingsPrefs::takePlace();
  auto alive = guard();
  try {
    AudioSettingLoaded next = s->copyWith();
    next.inputDevice = e.inputDevice;
    emitLoaded(next);
    // During a call the new microphone brings its output along: setOutputFromInput queues the pair
    // and onPairOnCall routes that output. Outside a call only the microphone changes. The new
    // state has already been emitted, so the pairing works from it.
    if (e.isOnCall) setOutputFromInput(e.inputDevice, true);
    else setWebRTCAudioInput(e.inputDevice.label);
    const QString label = e.inputDevice.label;
    const AudioSettingsPrefs::Change change = [label](Json& r) { r["inputDevice"] = label.toStdString(); };
    co_await alive(place.update(change));
    Log::d(triple(QStringLiteral("AudioSettingBloc: _onUpdateInputDevice ->"), label, next.outputDevice.description,
                  next.ringDevice.description));
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    showError(QStringLiteral("Failed to set input device: ") + text(ex.what()));
  }
}

QCoro::Task<> AudioSettingBloc::onUpdateOutput(UpdateOutputDeviceEvent e) {
  const AudioSettingLoaded* s = loaded();
  if (!s) co_return;
  AudioSettingsPrefs::Place place = AudioSettingsPrefs::takePlace();
  auto alive = guard();
  AudioSettingLoaded next = s->copyWith();
  next.outputDevice = e.outputDevice;
  emitLoaded(next);
  if (e.isOnCall) setInputFromOutput(e.outputDevice, true);
  else setWebRTCAudioOutput(e.outputDevice.description);
  // An error from the tones is noted and not thrown, so the save below still runs. If both fail,
  // the routing error is the one shown, as the save only sets the text when it is still empty.
  std::optional<QString> routingError;
  try {
    co_await alive(routeTones(e.outputDevice.description));
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    routingError = text(ex.what());
  }
  // The choice is kept even when the tones could not follow it; the failure shows once.
  const AudioOutputDevice out = e.outputDevice;
  try {
    const AudioSettingsPrefs::Change change = [out](Json& r) {
      r["outputDevice"] = out.description.toStdString();
      r["outputDeviceId"] = out.name.toStdString();
    };
    co_await alive(place.update(change));
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    if (!routingError) routingError = text(ex.what());
  }
  Log::d(triple(QStringLiteral("AudioSettingBloc: _onUpdateOutputDevice ->"), next.inputDevice.label, out.description,
                next.ringDevice.description));
  if (routingError) {
    showError(QStringLiteral("Failed to set output device: ") + *routingError);
  }
}

QCoro::Task<> AudioSettingBloc::onUpdateRing(UpdateRingDeviceEvent e) {
  const AudioSettingLoaded* s = loaded();
  if (!s) co_return;
  AudioSettingsPrefs::Place place = AudioSettingsPrefs::takePlace();
  auto alive = guard();
  try {
    AudioSettingLoaded next = s->copyWith();
    next.ringDevice = e.ringDevice;
    // A ring device counts as separate only if its name differs from that of the current output.
    // With calls on "Headset", ringing on "Speakers" gives true and ringing on "Headset" gives
    // false. The choice is only shown and stored here; no port is called.
    next.useSeparateRingDevice = e.ringDevice.name != s->outputDevice.name;
    emitLoaded(next);
    const QString d = e.ringDevice.description;
    const bool separate = next.useSeparateRingDevice;
    const AudioSettingsPrefs::Change change = [d, separate](Json& r) {
      r["ringDevice"] = d.toStdString();
      r["useSeparateRingDevice"] = separate;
    };
    co_await alive(place.update(change));
    Log::d(triple(QStringLiteral("AudioSettingBloc: _onUpdateRingDevice ->"), next.inputDevice.label,
                  next.outputDevice.description, d));
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    showError(QStringLiteral("Failed to set ring device: ") + text(ex.what()));
  }
}

QCoro::Task<> AudioSettingBloc::onPairOnCall(OnSetNewAudioDevicesOnCall e) {
  const AudioSettingLoaded* s = loaded();
  if (!s) co_return;
  AudioSettingsPrefs::Place place = AudioSettingsPrefs::takePlace();
  auto alive = guard();
  try {
    AudioSettingLoaded next = s->copyWith();
    next.inputDevice = e.inputDevice;
    next.outputDevice = e.outputDevice;
    emitLoaded(next);
    // During a call the microphone is shown and saved but not selected here. The output and the
    // tones are routed in both cases. The ring device of the state and of the record stays as it
    // was.
    if (!e.isOnCall) setWebRTCAudioInput(e.inputDevice.label);
    setWebRTCAudioOutput(e.outputDevice.description);
    co_await alive(routeTones(e.outputDevice.description));
    Log::d(triple(QStringLiteral("AudioSettingBloc: _onSetNewAudioDevicesOnCall ->"), e.inputDevice.label,
                  e.outputDevice.description, next.ringDevice.description));
    const AudioInputDevice in = e.inputDevice;
    const AudioOutputDevice out = e.outputDevice;
    const AudioSettingsPrefs::Change change = [in, out](Json& r) {
      r["inputDevice"] = in.label.toStdString();
      r["outputDevice"] = out.description.toStdString();
      r["outputDeviceId"] = out.name.toStdString();
    };
    co_await alive(place.update(change));
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    showError(QStringLiteral("Failed to set audio devices: ") + text(ex.what()));
  }
}

QCoro::Task<> AudioSettingBloc::onInputVolume(UpdateInputVolumeEvent e) {
  const AudioSettingLoaded* s = loaded();
  if (!s) co_return;
  // Steps below 0.01 are dropped, measured from the volume in the state and not from the last
  // event, so small steps still add up. From 0.500 an event with 0.506 is ignored, and a following
  // 0.512 is taken because it is 0.012 away.
  if (std::abs(e.volume - s->inputVolume) < 0.01) {
    Log::d(QStringLiteral("AudioSettingBloc: input volume unchanged ") + percent(e.volume));
    co_return;
  }
  AudioSettingsPrefs::Place place = AudioSettingsPrefs::takePlace();
  auto alive = guard();
  AudioSettingLoaded next = s->copyWith();
  next.inputVolume = e.volume;
  emitLoaded(next);
  try {
    if (ports_.setAppInputVolume) ports_.setAppInputVolume(e.volume);
    const double v = e.volume;
    const AudioSettingsPrefs::Change change = [v](Json& r) { r["inputVolume"] = v; };
    co_await alive(place.update(change));
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    Log::d(QStringLiteral("AudioSettingBloc: input volume error: ") + text(ex.what()));
  }
}

// Shows the new volume, then sets it on the calls, in the record and on the system. Each of the
// three has its own try block, so one failure is logged and the others still run.
QCoro::Task<> AudioSettingBloc::onOutputVolume(UpdateOutputVolumeEvent e) {
  const AudioSettingLoaded* s = loaded();
  if (!s) co_return;
  // Also ends the round trip with the system volume: after the user sets 0.6 the state holds 0.6,
  // so a report of 0.6 coming back through followSystemVolume differs by nothing and stops here.
  if (std::abs(e.volume - s->outputVolume) < 0.01) {
    Log::d(QStringLiteral("AudioSettingBloc: output volume unchanged ") + percent(e.volume) +
           QStringLiteral(", fromMixer=") + yesNo(e.fromMixer));
    co_return;
  }
  AudioSettingsPrefs::Place place = AudioSettingsPrefs::takePlace();
  auto alive = guard();
  AudioSettingLoaded next = s->copyWith();
  next.outputVolume = e.volume;
  emitLoaded(next);
  try {
    if (ports_.setCallsOutputVolume) co_await alive(ports_.setCallsOutputVolume(e.volume));
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    Log::d(QStringLiteral("AudioSettingBloc: calls' volume error: ") + text(ex.what()));
  }
  try {
    const double v = e.volume;
    const AudioSettingsPrefs::Change change = [v](Json& r) { r["outputVolume"] = v; };
    co_await alive(place.update(change));
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    Log::d(QStringLiteral("AudioSettingBloc: output volume error: ") + text(ex.what()));
  }
  // A change that came from the system volume is not set back on it.
  try {
    if (!e.fromMixer && ports_.setSystemOutputVolume) ports_.setSystemOutputVolume(e.volume);
  } catch (const std::exception& ex) {
    Log::d(QStringLiteral("AudioSettingBloc: system volume error: ") + text(ex.what()));
  }
}

// Has no smallest step, so each event is shown and saved, even one with an unchanged value. The
// volume only goes into the state and the record, and a failed save is shown to the user, unlike
// those of the other two volumes, which are only logged.
QCoro::Task<> AudioSettingBloc::onRingVolume(UpdateRingVolumeEvent e) {
  const AudioSettingLoaded* s = loaded();
  if (!s) co_return;
  AudioSettingsPrefs::Place place = AudioSettingsPrefs::takePlace();
  auto alive = guard();
  AudioSettingLoaded next = s->copyWith();
  next.ringVolume = e.volume;
  emitLoaded(next);
  try {
    const double v = e.volume;
    const AudioSettingsPrefs::Change change = [v](Json& r) { r["ringVolume"] = v; };
    co_await alive(place.update(change));
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    showError(QStringLiteral("Failed to set ring volume: ") + text(ex.what()));
  }
}
