// The audio settings holder against a private PulseAudio server: the media player's
// real output list, the WebRTC engine's real microphones and selection, headsets
// plugged in and pulled out by loading and unloading modules.

#include "features/menu/settings/audio_settings/bloc/audio_setting_bloc.h"

#include "features/menu/settings/audio_settings/data/app_audio_device_manager.h"
#include "features/menu/settings/audio_settings/data/audio_settings_prefs.h"
#include "platform/system_volume/pulse_system_volume.h"
#include "platform/media_player/kq_media_player.h"
#include "platform/preferences/preference_store.h"
#include "platform/webrtc/gst/gst_engine.h"
#include "pulse_server.h"
#include "tools/direct_call.h"
#include "platform/webrtc/peer_connection.h"

#include <gtest/gtest.h>
#include <pulse/simple.h>
#include <unistd.h>

#include <cmath>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

using platform::preferences::PreferenceStore;

namespace {

// These are descriptions. The server's own names are short ones such as "speakers" and
// "jabra_out", and the tests use those for pactl and for recording.
const QString kSpeakers = QStringLiteral("Speakers (Realtek(R) Audio)");
const QString kHeadsetOut = QStringLiteral("Headset Earphone (Jabra Evolve2 65)");
const QString kArray = QStringLiteral("Microphone Array (Intel Smart Sound Technology)");
const QString kHeadsetMic = QStringLiteral("Headset Microphone (Jabra Evolve2 65)");

// Serves the event loop in real time until done() holds, and asks once more when the time is up.
// With a condition that is always false it is a plain wait that keeps events moving. The time is
// looked at between rounds, so a done() that blocks can run past ms.
bool spin(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    if (done()) return true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
  return done();
}

// Joins the holder to real parts: the engine gives the microphones and takes the selection, the
// watcher gives the outputs, and system reads and sets the volume. The server is the first member
// and so is destroyed last, after its clients.
class AudioSettingsPulse : public ::testing::Test {
 protected:
  kqtest::PulseServer pulse;
  QTemporaryDir dir;
  PreferenceStore store{dir.path() + "/preferences.json"};
  std::unique_ptr<webrtc::gst::GstWebRtcEngine> engine;
  std::unique_ptr<media::MediaPlayer> watcher;
  std::unique_ptr<platform::system_volume::PulseSystemVolume> system;
  std::unique_ptr<AudioSettingBloc> bloc;
  // Counts the times new devices were applied, so a test can also show that none were.
  int setNewCount = 0;
  QTemporaryDir docs;
  int playersMade = 0;
  QList<double> callVolumes;
  // Counts the holder's own writes to the system volume, which tells them from changes made with
  // pactl.
  int systemSets = 0;
  bool inCall = false;

  // The order matters: server and devices first, then the store, then the engine and the players
  // that list those devices, and the holder last, since its ports point at them.
  void SetUp() override {
    ASSERT_TRUE(pulse.started()) << "PulseAudio did not start: " << pulse.log().toStdString();
    // The result is the module's index, which unloadModule() takes later to pull the device out; a
    // negative one means failure.
    ASSERT_GE(pulse.addNullSink("speakers", kSpeakers), 0);
    // A real sink with the alias description, which the holder's list of outputs must leave out.
    ASSERT_GE(pulse.addNullSink("default_speakers", "Default - Speakers (Realtek(R) Audio)"), 0);
    // The tones' feed sinks are named as microphones, so no output list offers them.
    ASSERT_GE(pulse.addSineSource("array_mic", kArray, 440, "Array mic feed"), 0);
    // Each microphone sounds a tone of its own (440, 660, 880 or 990 Hz), so the pitch of what is
    // heard tells which one was recorded.
    ASSERT_GE(pulse.addSineSource("stereo_mix", "Stereo Mix (Realtek)", 660, "Stereo mix mic feed"), 0);
    ASSERT_EQ(pulse.pactl({"set-default-sink", "speakers"}), 0);
    // A known start, away from the levels the volume test sets.
    ASSERT_EQ(pulse.pactl({"set-sink-volume", "speakers", "50%"}), 0);
    PreferenceStore::setInstance(&store);
    webrtc::gst::GstEngineOptions engineOptions;
    engineOptions.localAddresses = {QStringLiteral("127.0.0.1")};
    engine = std::make_unique<webrtc::gst::GstWebRtcEngine>(engineOptions);
    system = std::make_unique<platform::system_volume::PulseSystemVolume>();
    media::MediaPlayerOptions options;
    options.audioOutput = QStringLiteral("pulse");
    watcher = KqMediaPlayer::createMediaPlayer(options);
    ASSERT_TRUE(watcher);

    AudioSettingBlocPorts p;
    // Plain pointers into objects the fixture owns. They stay good because TearDown() destroys the
    // holder first.
    auto* devices = &engine->mediaDevices();
    auto* player = watcher.get();
    p.listInputs = [devices]() -> QCoro::Task<QList<AudioInputDevice>> {
      QList<AudioInputDevice> out;
      for (const auto& d : devices->enumerateDevices())
        if (d.kind == "audioinput") out << AudioInputDevice{d.deviceId, d.label};
      co_return out;
    };
    p.outputDevices = [player] {
      QList<AudioOutputDevice> out;
      for (const auto& d : media::soundServerDevices(player->audioDevices())) out << AudioOutputDevice{d.name, d.description};
      return out;
    };
    p.mediaDevices = [devices] { return devices->enumerateDevices(); };
    p.selectAudioInput = [devices](const QString& id) { devices->selectAudioInput(id); };
    p.selectAudioOutput = [devices](const QString& id) { devices->selectAudioOutput(id); };
    // Tones and ring routing are left out here: these ports finish at once and record nothing.
    p.setDtmfOutputDevice = [](QString) -> QCoro::Task<> { co_return; };
    p.setRingAudioOutput = [](QString) -> QCoro::Task<> { co_return; };
    p.hasActiveCalls = [this] { return inCall; };
    p.setCallsOutputVolume = [this](double v) -> QCoro::Task<> {
      callVolumes << v;
      co_return;
    };
    auto* sys = system.get();
    p.setSystemOutputVolume = [this, sys](double v) {
      ++systemSets;
      sys->setOutputVolume(v);
    };
    // The manager lives for this one call, so the volume that a later record stream needs cannot
    // rest in it.
    p.setAppInputVolume = [sys](double v) { AppAudioDeviceManager(sys).setAppInputVolume(v); };
    // The player may read from docs, the same folder recordingsFolder names, so it can play back
    // the test recording.
    p.createTestPlayer = [this]() -> std::unique_ptr<media::MediaPlayer> {
      media::MediaPlayerOptions o;
      o.audioOutput = QStringLiteral("pulse");
      o.localFolders = {docs.path()};
      ++playersMade;
      return KqMediaPlayer::createMediaPlayer(o);
    };
    p.createRecorder = [] { return platform::recorder::createAudioRecorder(); };
    p.recordingsFolder = [this] { return docs.path(); };
    bloc = std::make_unique<AudioSettingBloc>(std::move(p));
    bloc->followSystemVolume(sys);
    QObject::connect(bloc.get(), &AudioSettingBloc::eventPublished,
                     [this](bloc::AudioSettingEventKind k, const QString&) {
                       if (k == bloc::AudioSettingEventKind::SetNewAudioSettings) ++setNewCount;
                     });
    // The holder is the connection's context, so the connection ends with it and a late change in
    // the watcher's list cannot reach a destroyed holder. The whole list is handed over at every
    // change, not the difference.
    QObject::connect(player, &media::MediaPlayer::audioDevicesChanged, bloc.get(), [this, player] {
      QList<AudioOutputDevice> out;
      for (const auto& d : media::soundServerDevices(player->audioDevices())) out << AudioOutputDevice{d.name, d.description};
      bloc->outputDevicesChanged(out);
    });
  }
  // The same conversion as the outputDevices port, for the list as the watcher has it now.
  QList<AudioOutputDevice> outputs() {
    QList<AudioOutputDevice> out;
    for (const auto& d : media::soundServerDevices(watcher->audioDevices())) out << AudioOutputDevice{d.name, d.description};
    return out;
  }

  // The holder goes before the objects its ports point to, and the store instance is cleared after
  // everything that may use it.
  void TearDown() override {
    bloc.reset();
    system.reset();
    watcher.reset();
    engine.reset();
    PreferenceStore::setInstance(nullptr);
  }

  // The engine's ids are not known beforehand, so a device is looked up by kind and label; the
  // result is empty when it is not listed.
  QString idOf(const QString& kind, const QString& label) {
    for (const auto& d : engine->mediaDevices().enumerateDevices())
      if (d.kind == kind && d.label == label) return d.deviceId;
    return {};
  }
  // The first channel's volume of a pactl listing, as a fraction.
  static double firstVolume(const QString& text) {
    // Takes the raw number before the first slash. "Volume: front-left: 39322 / 60%" gives 39322,
    // and 39322 / 65536 is 0.6000; 65536 is the server's 100%. Text without a match gives -1,
    // which is no volume.
    static const QRegularExpression re(QStringLiteral(R"(Volume:\s*[^:]+:\s*(\d+)\s*/)"));
    const auto m = re.match(text);
    return m.hasMatch() ? m.captured(1).toDouble() / 65536.0 : -1.0;
  }
  double sinkVolume() {
    QString out;
    pulse.pactl({"get-sink-volume", "speakers"}, &out);
    return firstVolume(out);
  }
  // The volume of this process's record stream.
  double ownRecordVolume() {
    QString out;
    pulse.pactl({"list", "source-outputs"}, &out);
    // Each block is one stream's entry. The process id leaves out streams of other clients, and
    // the first of ours is taken, so a test should hold one record stream open at a time.
    for (const QString& block : out.split(QStringLiteral("Source Output #"), Qt::SkipEmptyParts))
      if (block.contains(QStringLiteral("application.process.id = \"%1\"").arg(::getpid()))) return firstVolume(block);
    return -1.0;
  }
  // -1 stands for no record or no such key; it lies outside 0..1, so a comparison with a volume
  // fails.
  double storedNumber(const char* key) {
    const auto text = store.getString("audioSettings");
    if (!text) return -1.0;
    const Json r = *core::parseJson(*text);
    return r.contains(key) ? r[key].get<double>() : -1.0;
  }
  // Start-up in the program's order: the list of outputs first, then the two load events. The
  // watcher fills its list while events run, so it is waited for before it is handed over.
  void load() {
    ASSERT_TRUE(spin([&] { return outputs().size() >= 5; }, 5000)) << "the player lists no sound-server sinks";
    bloc->outputDevicesChanged(outputs());
    bloc->add(SetDefaultAudioSettingsEvent{});
    bloc->add(InitializeAudioSettingsEvent{false, false});
    ASSERT_TRUE(spin([&] { return loaded() != nullptr; }, 15000)) << "never loaded";
  }
  QString stored(const char* key) {
    const auto text = store.getString("audioSettings");
    if (!text) return {};
    const Json r = *core::parseJson(*text);
    return r.contains(key) ? core::qstr(r[key]) : QString();
  }
  const AudioSettingLoaded* loaded() { return bloc->loaded(); }
  // False while nothing is loaded, so it can be polled with spin() at any time.
  bool outputIs(const QString& description) { return loaded() && loaded()->outputDevice.description == description; }
};

}  // namespace

TEST_F(AudioSettingsPulse, StartsOnTheBuiltInsAndFollowsAHeadsetInAndOut) {
  // As the program does: the watcher's list as it is now, then its changes.
  ASSERT_TRUE(spin([&] { return outputs().size() >= 5; }, 5000)) << "the player lists no sound-server sinks";
  bloc->outputDevicesChanged(outputs());
  bloc->add(SetDefaultAudioSettingsEvent{});
  bloc->add(InitializeAudioSettingsEvent{false, false});
  ASSERT_TRUE(spin([&] { return loaded() != nullptr; }, 15000)) << "never loaded";
  EXPECT_EQ(loaded()->outputDevice.description, kSpeakers);
  EXPECT_EQ(loaded()->inputDevice.label, kArray);
  for (const auto& d : loaded()->availableOutputDevices)
    EXPECT_FALSE(d.description.contains("Default")) << d.description.toStdString();
  // The engine's selection is an id, so it is compared with the id that the label has in the
  // engine's list now.
  EXPECT_EQ(engine->mediaDevices().selectedAudioInput(), idOf("audioinput", kArray));
  EXPECT_EQ(engine->mediaDevices().selectedAudioOutput(), idOf("audiooutput", kSpeakers));
  // The record is polled, as it need not be written by the time the state is shown.
  ASSERT_TRUE(spin([&] { return stored("outputDevice") == kSpeakers; }, 3000));

  // A junk sink changes nothing.
  const int junk = pulse.addNullSink("openal_sink", "OpenAL Soft");
  ASSERT_GE(junk, 0);
  // To show that nothing happens, the full time has to pass: 2.5 s leaves room for the debounce
  // and the settling of the microphones.
  spin([] { return false; }, 2500);
  EXPECT_EQ(setNewCount, 0);
  EXPECT_EQ(loaded()->outputDevice.description, kSpeakers);
  ASSERT_TRUE(pulse.unloadModule(junk));
  // Lets the junk sink's removal be dealt with first, so that it does not merge with the headset's
  // arrival.
  spin([] { return false; }, 1000);

  // The headset: its output and its microphone become the engine's selection.
  const int headsetOut = pulse.addNullSink("jabra_out", kHeadsetOut);
  // Two modules, so the earphone and the microphone reach the server one after the other. The
  // checks below expect both to be taken together by the time the output has changed.
  const int headsetMic = pulse.addSineSource("jabra_mic", kHeadsetMic, 880, "Jabra mic feed");
  ASSERT_GE(headsetOut, 0);
  ASSERT_GE(headsetMic, 0);
  ASSERT_TRUE(spin([&] { return outputIs(kHeadsetOut); }, 15000)) << "the headset was not taken";
  EXPECT_EQ(loaded()->inputDevice.label, kHeadsetMic);
  EXPECT_EQ(loaded()->ringDevice.description, kHeadsetOut);
  EXPECT_EQ(engine->mediaDevices().selectedAudioInput(), idOf("audioinput", kHeadsetMic));
  EXPECT_EQ(engine->mediaDevices().selectedAudioOutput(), idOf("audiooutput", kHeadsetOut));
  EXPECT_EQ(stored("inputDevice"), kHeadsetMic);
  EXPECT_EQ(stored("ringDevice"), kHeadsetOut);

  // Pulled out: back on the built-ins, remembering the headset.
  ASSERT_TRUE(pulse.unloadModule(headsetOut));
  ASSERT_TRUE(pulse.unloadModule(headsetMic));
  ASSERT_TRUE(spin([&] { return outputIs(kSpeakers); }, 15000)) << "no fallback";
  EXPECT_EQ(loaded()->inputDevice.label, kArray);
  // The microphone is selected in the engine again, not just shown in the state.
  EXPECT_EQ(engine->mediaDevices().selectedAudioInput(), idOf("audioinput", kArray));
  EXPECT_EQ(stored("previousInput"), kHeadsetMic);
  EXPECT_EQ(stored("previousOutput"), kHeadsetOut);
  EXPECT_EQ(stored("previousRing"), kHeadsetOut);
}

TEST_F(AudioSettingsPulse, SystemVolumeAndSliderFollowEachOtherAndTheMicrophoneVolumeReachesOurRecordStreams) {
  load();
  ASSERT_TRUE(spin([&] { return system->isReady(); }, 5000)) << "the system volume never read the default output";
  // Drops what the start-up may have sent, so that the sizes below count the changes made here.
  callVolumes.clear();

  // Another program moves the system volume: the slider, the calls and the record follow.
  ASSERT_EQ(pulse.pactl({"set-sink-volume", "speakers", "60%"}), 0);
  ASSERT_TRUE(spin([&] { return std::abs(loaded()->outputVolume - 0.6) < 0.001; }, 5000))
      << "the slider stayed at " << loaded()->outputVolume;
  EXPECT_EQ(callVolumes.size(), 1);
  // The tolerance is for the server's whole steps: 60% is stored as 39322 of 65536, not as exactly
  // 0.6.
  EXPECT_NEAR(callVolumes.value(0), 0.6, 0.001);
  ASSERT_TRUE(spin([&] { return std::abs(storedNumber("outputVolume") - 0.6) < 0.001; }, 3000));
  EXPECT_EQ(systemSets, 0) << "the system volume was set back";
  // Under one step: nothing.
  ASSERT_EQ(pulse.pactl({"set-sink-volume", "speakers", "60.5%"}), 0);
  spin([] { return false; }, 800);
  EXPECT_EQ(callVolumes.size(), 1);
  EXPECT_NEAR(loaded()->outputVolume, 0.6, 0.001);

  // The slider sets the sink; its echo moves nothing back.
  for (int step = 55; step >= 30; step -= 5) bloc->add(UpdateOutputVolumeEvent{step / 100.0, false});
  ASSERT_TRUE(spin([&] { return std::abs(sinkVolume() - 0.3) < 0.001; }, 5000)) << "the sink is at " << sinkVolume();
  // Time for the server to report the volume back; an echo taken for a change would move the
  // slider now.
  spin([] { return false; }, 800);
  EXPECT_NEAR(loaded()->outputVolume, 0.3, 0.001);
  EXPECT_NEAR(callVolumes.last(), 0.3, 0.001);
  EXPECT_NEAR(storedNumber("outputVolume"), 0.3, 0.001);

  // The microphone volume: on this process's record stream, and one opened later.
  const pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 1};
  int error = 0;
  // Opened by this process, so ownRecordVolume() finds it by the process id just as it would one
  // of the program's own streams.
  pa_simple* first = pa_simple_new(nullptr, "audio settings test", PA_STREAM_RECORD, "array_mic", "record", &spec,
                                   nullptr, nullptr, &error);
  ASSERT_TRUE(first);
  bloc->add(UpdateInputVolumeEvent{0.45});
  EXPECT_TRUE(spin([&] { return std::abs(ownRecordVolume() - 0.45) < 0.001; }, 5000)) << ownRecordVolume();
  EXPECT_NEAR(storedNumber("inputVolume"), 0.45, 0.001);
  // Closed before the next one opens, so that ownRecordVolume() has a single stream to find.
  pa_simple_free(first);
  // No volume event follows this stream's opening: it has to be given the 0.45 that was set before
  // it existed.
  pa_simple* later = pa_simple_new(nullptr, "audio settings test", PA_STREAM_RECORD, "array_mic", "record", &spec,
                                   nullptr, nullptr, &error);
  ASSERT_TRUE(later);
  EXPECT_TRUE(spin([&] { return std::abs(ownRecordVolume() - 0.45) < 0.001; }, 5000)) << ownRecordVolume();
  pa_simple_free(later);
}

namespace {

// What a sink's monitor hears for `ms`: the level (RMS, 0..1) and the tone (from zero
// crossings), read in slices so the event loop keeps turning.
struct Heard {
  double level = 0;
  double hz = 0;
};
// Records from the source in blocks of 100 ms and measures them together. ms is rounded up to
// whole blocks, so 150 reads 200 ms. The read blocks, but events are served between blocks, so the
// holder's state can change while it listens. A source that does not open or gives no data yields
// zeros.
Heard listen(const char* source, int ms) {
  pa_sample_spec spec{PA_SAMPLE_S16LE, 44100, 1};
  pa_buffer_attr attr{};
  // The largest value leaves the buffer's size to the server.
  attr.maxlength = static_cast<uint32_t>(-1);
  // 4410 samples of 2 bytes, 8820 bytes or 100 ms: the server delivers in the same size as the
  // block read below.
  attr.fragsize = 44100 / 10 * 2;
  int error = 0;
  pa_simple* s = pa_simple_new(nullptr, "ring and mic test", PA_STREAM_RECORD, source, "listen", &spec, nullptr, &attr, &error);
  if (!s) return {};
  std::vector<int16_t> block(4410);
  double sum = 0;
  qint64 n = 0, crossings = 0;
  int16_t last = 0;
  for (int done = 0; done < ms; done += 100) {
    if (pa_simple_read(s, block.data(), block.size() * 2, &error) < 0) break;
    for (int16_t v : block) {
      // A change of sign is one crossing; zero counts as positive.
      if ((last < 0) != (v < 0)) ++crossings;
      last = v;
      sum += double(v) * v;
      ++n;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  pa_simple_free(s);
  if (n == 0) return {};
  // A tone crosses zero twice in each period. 880 Hz over 400 ms gives about 704 crossings in
  // 17640 samples: 704 / 2 / 0.4 is 880. The level is scaled by 32768, the full range of 16-bit
  // samples.
  return Heard{std::sqrt(sum / n) / 32768.0, crossings / 2.0 / (double(n) / 44100.0)};
}

}  // namespace

class AudioTestsPulse : public AudioSettingsPulse {
 protected:
  // Loads on the built-ins, then plugs the headset in, and returns once it is the output, the ring
  // device and the microphone. The tests that follow rely on all three.
  void plugHeadset() {
    load();
    ASSERT_GE(pulse.addNullSink("jabra_out", kHeadsetOut), 0);
    ASSERT_GE(pulse.addSineSource("jabra_mic", kHeadsetMic, 880, "Jabra mic feed"), 0);
    ASSERT_TRUE(spin([&] { return outputIs(kHeadsetOut) && loaded()->ringDevice.description == kHeadsetOut; }, 15000));
    ASSERT_EQ(loaded()->inputDevice.label, kHeadsetMic);
  }
  // Silence is below this and sound is above 0.01; the gap between keeps faint noise from counting
  // as either.
  static constexpr double kSilent = 0.002;
};

TEST_F(AudioTestsPulse, TheRingtoneIsHeardOnTheRingDeviceAndStopsAfterThreeSecondsOrASecondPress) {
  plugHeadset();
  const AudioOutputDevice ring = loaded()->ringDevice;
  bloc->add(TestRingtoneEvent{ring});
  // Set as soon as the event is added, without waiting for the player.
  ASSERT_TRUE(loaded()->isRingTestPlaying);
  QElapsedTimer since;
  since.start();
  ASSERT_TRUE(spin([&] { return listen("jabra_out.monitor", 300).level > 0.01; }, 2500)) << "the ringtone is not heard";
  EXPECT_LT(listen("speakers.monitor", 300).level, kSilent) << "only the ring device plays it";
  // It rings on while the test runs, not for the first ring cycle's second only.
  bool ringsLate = false;
  // Listens from 2 s on, well after the first ring, and stops at the first sound heard or when the
  // test ends by itself.
  spin([&] {
    if (since.elapsed() < 2000) return false;
    ringsLate = ringsLate || listen("jabra_out.monitor", 150).level > 0.01;
    return ringsLate || !loaded()->isRingTestPlaying;
  }, 4000);
  EXPECT_TRUE(ringsLate) << "silent after its first second while the test still ran";
  ASSERT_TRUE(spin([&] { return !loaded()->isRingTestPlaying; }, 4000));
  // Lets the sound still in the buffers run out before silence is checked.
  spin([] { return false; }, 300);
  EXPECT_LT(listen("jabra_out.monitor", 500).level, kSilent) << "silent once the 3 s are over";

  bloc->add(TestRingtoneEvent{ring});
  ASSERT_TRUE(spin([&] { return listen("jabra_out.monitor", 200).level > 0.01; }, 2500));
  bloc->add(TestRingtoneEvent{ring});
  EXPECT_FALSE(loaded()->isRingTestPlaying) << "the second press ends the test";
  spin([] { return false; }, 300);
  EXPECT_LT(listen("jabra_out.monitor", 500).level, kSilent) << "and silences it at once";
}

TEST_F(AudioTestsPulse, TheMicrophoneTestRecordsTheHeadsetPlaysItBackOnTheHeadsetAndDeletesTheFile) {
  plugHeadset();
  bloc->add(StartMicrophoneRecordingTestEvent{});
  ASSERT_TRUE(spin([&] { return loaded()->isMicTestRecording; }, 5000)) << loaded()->errorMessage.value_or("").toStdString();
  EXPECT_EQ(loaded()->micTestCountdown, 5);
  EXPECT_FALSE(loaded()->isMicTestPlaying);
  // Taken while the recording runs, since it is needed again after the file has been deleted.
  const QString path = bloc->testRecordingPath();
  EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("audio_test_"))) << path.toStdString();
  EXPECT_EQ(QFileInfo(path).dir().path(), docs.path());
  ASSERT_TRUE(spin([&] { return loaded()->isMicTestPlaying; }, 9000)) << "no playback after the 6 s";
  EXPECT_FALSE(loaded()->isMicTestRecording);
  Heard heard;
  // The assignment keeps the last sample, so the tone checked below is from the same stretch that
  // was loud enough.
  ASSERT_TRUE(spin([&] { return (heard = listen("jabra_out.monitor", 400)).level > 0.01; }, 3000)) << "nothing played";
  // A margin of 40 Hz is narrow enough to rule out the built-in microphone's 440 Hz and the stereo
  // mix's 660 Hz.
  EXPECT_NEAR(heard.hz, 880.0, 40.0) << "the headset microphone's tone comes back on the headset";
  ASSERT_TRUE(spin([&] { return !loaded()->isMicTestPlaying; }, 10000)) << "the playback never ended";
  EXPECT_FALSE(QFileInfo::exists(path)) << "the test file is deleted after its playback";
  EXPECT_FALSE(loaded()->errorMessage.has_value());
}

TEST_F(AudioTestsPulse, AMicrophoneLabelledOtherwiseInTheRecordersListCannotBeTested) {
  plugHeadset();
  // The state holds the headset under a label the recorder does not list (as when the
  // engine and the recorder name one microphone differently).
  const AudioInputDevice stored{loaded()->inputDevice.id, kHeadsetMic + QStringLiteral(" #2")};
  bloc->add(UpdateInputDeviceEvent{stored, false});
  ASSERT_TRUE(spin([&] { return loaded()->inputDevice == stored; }, 3000));
  bloc->add(StartMicrophoneRecordingTestEvent{});
  ASSERT_TRUE(spin([&] { return loaded()->errorMessage.has_value(); }, 5000));
  EXPECT_TRUE(loaded()->errorMessage->startsWith(QStringLiteral("Failed to start microphone test: ")))
      << loaded()->errorMessage->toStdString();
  EXPECT_FALSE(loaded()->isMicTestRecording);
  EXPECT_FALSE(loaded()->isMicTestPlaying);
  // A refused test leaves no file behind in the recordings folder.
  EXPECT_TRUE(QDir(docs.path()).entryList(QDir::Files).isEmpty());
}

namespace {

const QString kHeadphones = QStringLiteral("Headphones (USB Audio Device)");
// A monitor on the display's cable: an output like any other to the sound server.
const QString kDisplay = QStringLiteral("LG HDR 4K (HDMI)");

// A call from the holder's engine, as the program places one: our side records the
// chosen microphone and plays the far end's (a tone) on the chosen output, through the
// elements the program makes.
class CallOutputPulse : public AudioSettingsPulse {
 protected:
  // The far end has an engine of its own but runs in this process, so streams it opened on the
  // server would carry our process id and be counted by streamsOf(). That is why its source and
  // sink are replaced in startCall().
  std::unique_ptr<webrtc::gst::GstWebRtcEngine> farEngine;
  std::unique_ptr<webrtc::PeerConnection> far;
  std::unique_ptr<webrtc::PeerConnection> ours;

  void startCall() {
    webrtc::gst::GstEngineOptions o;
    o.localAddresses = {QStringLiteral("127.0.0.1")};
    o.monitorDevices = false;
    // The far end's microphone is a tone of its own, and what it hears goes nowhere:
    // only our side talks to the sound server.
    o.makeSource = [](const QString&) {
      GstElement* src = gst_element_factory_make("audiotestsrc", nullptr);
      // The value has to be written as a double: g_object_set() takes variable arguments and reads
      // them by the property's type, so a plain 660 would be passed as an int.
      g_object_set(src, "is-live", TRUE, "freq", 660.0, nullptr);
      return src;
    };
    o.makeSink = [](const QString&) { return gst_element_factory_make("fakesink", nullptr); };
    farEngine = std::make_unique<webrtc::gst::GstWebRtcEngine>(o);
    far = farEngine->createPeerConnection({});
    ours = engine->createPeerConnection({});
    bool farTalks = false;
    auto talk = [&]() -> QCoro::Task<> {
      auto stream = co_await farEngine->mediaDevices().getUserMedia(webrtc::AudioConstraints{QStringLiteral("tone"), false, false, false});
      far->addTrack(stream.tracks.first(), {stream.id});
      farTalks = true;
    };
    core::spawn(talk());
    // The far end's track must be added before the two sides are connected below, so that the call
    // carries its tone.
    ASSERT_TRUE(spin([&] { return farTalks; }, 5000));
    // Our side calls with the chosen microphone, as a call the program places.
    const QString error = kqtest::callDirectly(engine->mediaDevices(),
                                               webrtc::AudioConstraints{QStringLiteral("default"), false, false, false},
                                               *ours, *far);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // The holder hears of a call once the two sides are connected, not while it is being set up.
    inCall = true;
    ASSERT_TRUE(spin([&] { return !streamsOf("sink-inputs").isEmpty() && !streamsOf("source-outputs").isEmpty(); }, 10000))
        << "the call never played or never recorded";
  }
  // The connections are closed and dropped before the engines that made them: farEngine here, and
  // our engine in the base class.
  void TearDown() override {
    inCall = false;
    if (ours) ours->close();
    if (far) far->close();
    ours.reset();
    far.reset();
    farEngine.reset();
    AudioSettingsPulse::TearDown();
  }

  // The devices this process's streams of a kind ("sink-inputs", "source-outputs") are
  // on, by device name.
  QStringList streamsOf(const QString& kind) {
    // One function serves both directions. The streams name their device by index, so a second
    // listing, of the devices, is read to turn the index into a name.
    const bool playback = kind == QLatin1String("sink-inputs");
    QString devices, streams;
    if (pulse.pactl({"list", "short", playback ? "sinks" : "sources"}, &devices) != 0 ||
        pulse.pactl({"list", kind}, &streams) != 0)
      return {QStringLiteral("(pactl failed)")};
    QHash<QString, QString> nameOf;
    for (const QString& line : devices.split('\n', Qt::SkipEmptyParts)) {
      const QStringList f = line.split('\t');
      // The short listing is split by tabs: the index first, then the name, as in "1", "speakers".
      if (f.size() > 1) nameOf.insert(f[0].trimmed(), f[1].trimmed());
    }
    // Tied to the start of a line, so that the same word inside a property's text does not match.
    static const QRegularExpression sinkLine(QStringLiteral(R"(\n\s*Sink:\s*(\d+))"));
    static const QRegularExpression sourceLine(QStringLiteral(R"(\n\s*Source:\s*(\d+))"));
    QStringList out;
    for (const QString& block : streams.split(playback ? QStringLiteral("Sink Input #") : QStringLiteral("Source Output #"),
                                              Qt::SkipEmptyParts)) {
      if (!block.contains(QStringLiteral("application.process.id = \"%1\"").arg(::getpid()))) continue;
      const auto m = (playback ? sinkLine : sourceLine).match(block);
      // An index without a known name is shown as it is, which still tells something in a failure
      // message.
      out << (m.hasMatch() ? nameOf.value(m.captured(1), m.captured(1)) : QStringLiteral("(none)"));
    }
    // Sorted, so that a comparison does not depend on the order in which the server lists the
    // streams.
    out.sort();
    return out;
  }
  QStringList ourPlaybackSinks() { return streamsOf(QStringLiteral("sink-inputs")); }
  // Every 100 ms for `ms`: the call plays on `sink` alone (and records from `source`
  // alone, when given), and the holder shows `output`.
  ::testing::AssertionResult staysOn(const QString& sink, const QString& output, int ms, const QString& source = {}) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      const QStringList now = ourPlaybackSinks();
      // The whole list is compared, so a second stream on another sink fails as well, and so does
      // a call with no stream at all.
      if (now != QStringList{sink})
        return ::testing::AssertionFailure() << "at " << t.elapsed() << " ms the call plays on \""
                                             << now.join(", ").toStdString() << "\", not on " << sink.toStdString();
      const QStringList from = streamsOf(QStringLiteral("source-outputs"));
      if (!source.isEmpty() && from != QStringList{source})
        return ::testing::AssertionFailure() << "at " << t.elapsed() << " ms the call records from \""
                                             << from.join(", ").toStdString() << "\", not from " << source.toStdString();
      if (!outputIs(output))
        return ::testing::AssertionFailure() << "at " << t.elapsed() << " ms the output is \""
                                             << (loaded() ? loaded()->outputDevice.description.toStdString() : "none")
                                             << "\"";
      // A pause that serves events, so that a change on its way can take effect and be caught in
      // the next round.
      spin([] { return false; }, 100);
    }
    return ::testing::AssertionSuccess();
  }
  // Returns a copy of the entry as the holder offers it, name included, so a test can send it back
  // as the user's choice.
  std::optional<AudioOutputDevice> listed(const QString& description) {
    if (!loaded()) return std::nullopt;
    for (const auto& d : loaded()->availableOutputDevices)
      if (d.description == description) return d;
    return std::nullopt;
  }
};

struct KeptCase {
  // Also the suffix of the test's name, so it has to be unique and made of letters, digits or
  // underscores.
  const char* name;
  bool userChoosesHeadphones;
  bool duringCall;
};
// Named by its case (the discovered test names stay the same from build to build).
void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.name; }

class CallOutputKept : public CallOutputPulse, public ::testing::WithParamInterface<KeptCase> {};

}  // namespace

// Two outputs known, the one in use still there: a display that wakes (a new output,
// which the sound server also makes its default) changes the lists only. The call's
// audio stays where it was, the device the user picked or the first of the list.
TEST_P(CallOutputKept, ADisplayThatWakesLeavesTheCallOnItsOutput) {
  // Added before load(), so that the holder knows two outputs from the start; with just one, a new
  // output is taken, as the last test shows.
  ASSERT_GE(pulse.addNullSink("headphones", kHeadphones), 0);
  load();
  ASSERT_TRUE(spin([&] { return listed(kHeadphones).has_value(); }, 5000));
  QString kept = kSpeakers, keptSink = QStringLiteral("speakers");
  if (GetParam().userChoosesHeadphones) {
    bloc->add(UpdateOutputDeviceEvent{*listed(kHeadphones), false});
    ASSERT_TRUE(spin([&] { return outputIs(kHeadphones) && stored("outputDevice") == kHeadphones; }, 3000));
    kept = kHeadphones;
    keptSink = QStringLiteral("headphones");
  }
  // Converted to std::string so that a failure prints readable text.
  ASSERT_EQ(engine->mediaDevices().selectedAudioOutput().toStdString(), idOf("audiooutput", kept).toStdString());
  if (GetParam().duringCall) {
    startCall();
    // Confirms where the call plays and records before the display arrives; later checks compare
    // with this.
    ASSERT_TRUE(staysOn(keptSink, kept, 500, QStringLiteral("array_mic")));
  }
  // Counted from here, since loading and the choice above may have applied devices already.
  const int before = setNewCount;

  // The display, with the microphone of its camera; the sound server makes both its
  // defaults, as a desktop does with the newest device.
  ASSERT_GE(pulse.addNullSink("display", kDisplay), 0);
  ASSERT_GE(pulse.addSineSource("camera_mic", "Webcam Microphone (LG HDR 4K)", 990, "Camera mic feed"), 0);
  ASSERT_EQ(pulse.pactl({"set-default-sink", "display"}), 0);
  ASSERT_EQ(pulse.pactl({"set-default-source", "camera_mic"}), 0);
  ASSERT_TRUE(spin([&] { return listed(kDisplay).has_value(); }, 8000)) << "the display was never listed";
  // Four seconds go well past the debounce and the settling, so a late switch would be seen.
  // During a call the streams are checked throughout, not just at the end.
  if (GetParam().duringCall) EXPECT_TRUE(staysOn(keptSink, kept, 4000, QStringLiteral("array_mic")));
  else spin([] { return false; }, 4000);
  EXPECT_TRUE(outputIs(kept));
  EXPECT_EQ(setNewCount, before) << "new devices were applied";
  EXPECT_EQ(engine->mediaDevices().selectedAudioOutput().toStdString(), idOf("audiooutput", kept).toStdString());
  EXPECT_EQ(stored("outputDevice").toStdString(), kept.toStdString());
  // The ring device stays on the speakers in each case, also when the user has moved the output to
  // the headphones.
  EXPECT_EQ(stored("ringDevice").toStdString(), kSpeakers.toStdString());
  EXPECT_EQ(loaded()->inputDevice.label.toStdString(), kArray.toStdString());
  EXPECT_EQ(stored("inputDevice").toStdString(), kArray.toStdString());
}

// The first two cases differ in which output is kept, the headphones or the speakers. The third
// repeats the user's choice without a call, where the engine's selection and the record are
// checked but no streams.
INSTANTIATE_TEST_SUITE_P(Cases, CallOutputKept,
                         ::testing::Values(KeptCase{"ChosenInACall", true, true}, KeptCase{"FirstInACall", false, true},
                                           KeptCase{"ChosenNoCall", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// One output known: a headset plugged in during a call takes it, its earphone and its
// microphone; the call's audio moves to the earphone and stays there.
TEST_F(CallOutputPulse, AHeadsetPluggedIntoTheOnlyOutputTakesTheCall) {
  load();
  ASSERT_TRUE(outputIs(kSpeakers));
  // The server has four sinks by now, but the alias and the two microphone feeds are not offered,
  // which leaves the speakers as the one known output.
  ASSERT_EQ(loaded()->availableOutputDevices.size(), 1);
  startCall();
  ASSERT_TRUE(staysOn(QStringLiteral("speakers"), kSpeakers, 500));
  ASSERT_GE(pulse.addNullSink("jabra_out", kHeadsetOut), 0);
  ASSERT_GE(pulse.addSineSource("jabra_mic", kHeadsetMic, 880, "Jabra mic feed"), 0);
  ASSERT_TRUE(spin([&] { return outputIs(kHeadsetOut); }, 15000)) << "the headset was not taken";
  EXPECT_EQ(loaded()->inputDevice.label.toStdString(), kHeadsetMic.toStdString());
  // Polled apart from the state: the stream may move to the new sink shortly after the holder
  // shows it.
  EXPECT_TRUE(spin([&] { return ourPlaybackSinks() == QStringList{QStringLiteral("jabra_out")}; }, 3000))
      << ourPlaybackSinks().join(", ").toStdString();
  EXPECT_TRUE(staysOn(QStringLiteral("jabra_out"), kHeadsetOut, 2000));
  EXPECT_EQ(stored("outputDevice").toStdString(), kHeadsetOut.toStdString());
}
