// The ringing of an incoming call as heard on a private PulseAudio server: the
// ring device and volume chosen in the audio settings, the default device with
// the plug-in's fallback when there is no usable choice, and silence once the
// call is answered.

#include "call_manager_fixture.h"
#include "features/menu/settings/audio_settings/bloc/audio_setting_bloc.h"
#include "features/menu/settings/audio_settings/data/audio_settings_prefs.h"
#include "kestrelio_kit/sound_utils.h"
#include "wait_until.h"
#include "platform/media_player/kq_media_player.h"
#include "platform/preferences/preference_store.h"
#include "kestrelio_kit/kestrelio_kit.h"
#include "monitor_recorder.h"
#include "platform/call_kit/desktop_call_kit_plugin.h"
#include "pulse_server.h"
#include "sip/desktop_inbound_call_manager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

namespace {

using namespace std::chrono_literals;
using kqtest::MonitorRecorder;
using sip::CallStateEnum;

// These are the sink descriptions given to PulseAudio, and the same text goes into the
// preference's outputDevice and ringDevice, so a test picks a device by description and not by
// sink name.
const QString kSpeakers = QStringLiteral("Speakers (Ring Test)");
const QString kHeadset = QStringLiteral("Headset Earphone (Ring Test)");


// The ringtone's bursts are 440 + 480 Hz.
double ringLevel(const std::vector<float>& s) {
  // The peak is taken, not the mean, because the bursts have pauses between them. Starting from 0
  // means that a recording without any envelope values counts as silence and fails the "heard"
  // checks.
  double best = 0;
  for (double v : kqtest::envelope(s, 440)) best = std::max(best, v);
  return best;
}

// Two null sinks stand in for the devices, and their monitors are recorded to tell where a sound
// went. The tests pass the call states to inbound_ themselves through ring() and
// answerAndListen().
class SippRingingSound : public kqtest::CallManagerFixture {
 protected:
  void SetUp() override {
    // The server and its sinks have to exist before anything below opens audio. A failed ASSERT
    // only leaves SetUp; TearDown still runs, with the later members null.
    ASSERT_TRUE(pulse_.started()) << "PulseAudio did not start: " << pulse_.log().toStdString();
    ASSERT_GE(pulse_.addNullSink(QStringLiteral("ring_speakers"), kSpeakers), 0);
    ASSERT_GE(pulse_.addNullSink(QStringLiteral("ring_headset"), kHeadset), 0);
    // With the speakers as the default, sound on the headset can only come from an explicit choice
    // of device.
    ASSERT_EQ(pulse_.pactl({QStringLiteral("set-default-sink"), QStringLiteral("ring_speakers")}), 0);
    CallManagerFixture::SetUp();
    plugin_ = std::make_unique<call_kit::DesktopCallKitPlugin>();
    use_ = std::make_unique<kit::ScopedChannels>(*plugin_);
    inbound_ = std::make_unique<sip::DesktopInboundCallManager>();
    inbound_->setCallManager(cm.get());
    inbound_->setPreferences(&prefs_);
    startRegistered();
  }
  // Keeps the loop turning while real time passes, the call control's clock
  // moving along with it.
  void hold(int ms) {
    QElapsedTimer t;
    t.start();
    // The clock gets only the time since the last pass: if passes end at 12 and 25 ms it moves by
    // 12 and then 13, 25 in all. The last pass may run a little past ms.
    qint64 moved = 0;
    while (t.elapsed() < ms) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      const qint64 now = t.elapsed();
      clock.advance(std::chrono::milliseconds(now - moved));
      moved = now;
    }
  }
  void TearDown() override {
    // inbound_ is null when SetUp stopped early. The ringtone is stopped first and the loop turned
    // for 200 ms, so that work still under way can finish while its objects exist. The resets then
    // go backwards through SetUp: inbound_ holds a pointer to cm, and use_ was built on plugin_.
    if (inbound_) inbound_->stopRingtone();
    hold(200);
    inbound_.reset();
    use_.reset();
    plugin_.reset();
    CallManagerFixture::TearDown();
  }

  // Announces a new incoming call, lets the device choice run, and records both
  // sinks for `ms`.
  std::pair<std::vector<float>, std::vector<float>> ring(const QString& callId, int ms) {
    // Both recorders must be running before the call is announced, or the start of the ringing
    // could be lost.
    MonitorRecorder speakers(QStringLiteral("ring_speakers"));
    MonitorRecorder headset(QStringLiteral("ring_headset"));
    EXPECT_TRUE(speakers.waitRunning());
    EXPECT_TRUE(headset.waitRunning());
    call_ = incoming(callId);
    EXPECT_TRUE(call_);
    // EXPECT_TRUE does not leave the function, so this return keeps the null call from being
    // dereferenced below. The caller then gets two empty recordings.
    if (!call_) return {};
    // These positions cut off what was recorded before the announcement, so only sound that
    // follows it is judged.
    const size_t fromS = speakers.size(), fromH = headset.size();
    inbound_->callStateChanged(*call_, {CallStateEnum::CALL_INITIATION, std::nullopt});
    // This jump moves the virtual clock at once, without waiting; hold() then lets real time pass
    // for the audio to be played and recorded.
    clock.advance(200ms);
    hold(ms);
    return {speakers.samples(fromS), headset.samples(fromH)};
  }
  // Answers and records both sinks afterwards.
  std::pair<std::vector<float>, std::vector<float>> answerAndListen(int ms) {
    // Needs an earlier ring(), which leaves the call to be answered in call_.
    MonitorRecorder speakers(QStringLiteral("ring_speakers"));
    MonitorRecorder headset(QStringLiteral("ring_headset"));
    EXPECT_TRUE(speakers.waitRunning());
    EXPECT_TRUE(headset.waitRunning());
    inbound_->callStateChanged(*call_, {CallStateEnum::ACCEPTED, sip::ErrorCause{200, "", ""}});
    hold(600);  // what was already on its way out
    // Taken after the 600 ms wait, so the tail of the ringing is left out and the returned samples
    // should be silent.
    const size_t fromS = speakers.size(), fromH = headset.size();
    hold(ms);
    return {speakers.samples(fromS), headset.samples(fromH)};
  }

  // Members are destroyed in reverse order, so the sound server declared first outlives the
  // players and the plug-in that use it.
  kqtest::PulseServer pulse_;
  std::unique_ptr<call_kit::DesktopCallKitPlugin> plugin_;
  std::unique_ptr<kit::ScopedChannels> use_;
  // inbound_ keeps a pointer to this object, so it is declared before it; a test changes value
  // between calls to change the choice.
  sip::ManualAudioSettingsPreference prefs_;
  std::unique_ptr<sip::DesktopInboundCallManager> inbound_;
  std::shared_ptr<sip::Call> call_;
};

TEST_F(SippRingingSound, RingsOnTheChosenDeviceAtTheChosenVolume) {
  struct Case {
    const char* name;
    QString prefs;
    bool onHeadset;       // else on the speakers
    // True when the sound must come from ringDevicePlayer(), which is expected only where the ring
    // device differs from the output device.
    bool ringDevicePlayer;
    double volume;
  };
  // ringVolume runs from 0 to 1 and the player's volume from 0 to 100: 0.5 becomes 50, 1.0 becomes
  // 100, and a missing value gives 80.
  const std::vector<Case> cases = {
      {"same output and ring device, no volume: 80",
       QStringLiteral(R"({"outputDevice":"%1","ringDevice":"%1"})").arg(kHeadset), true, false, 80},
      {"a separate ring device at its volume",
       QStringLiteral(R"({"outputDevice":"%1","ringDevice":"%2","ringVolume":0.5})").arg(kSpeakers, kHeadset), true,
       true, 50},
      {"the speakers as ring device",
       QStringLiteral(R"({"outputDevice":"%1","ringDevice":"%1","ringVolume":1.0})").arg(kSpeakers), false, false,
       100},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to be set before ring(), since the same inbound_ serves all the cases and picks its
    // device anew for each call.
    prefs_.value = c.prefs;
    const auto [speakers, headset] = ring(QStringLiteral("dev-%1").arg(n++), 2500);
    auto* player = inbound_->playingPlayer();
    // Fatal, because the player is dereferenced just below.
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player == inbound_->ringDevicePlayer(), c.ringDevicePlayer);
    EXPECT_DOUBLE_EQ(player->volume(), c.volume);
    const auto& on = c.onHeadset ? headset : speakers;
    const auto& off = c.onHeadset ? speakers : headset;
    // The ringing device is checked at the ringtone's own frequency, the other one by its overall
    // level, so that a stray sound of another pitch is caught too.
    EXPECT_GT(ringLevel(on), 0.02) << "not heard on the ring device";
    EXPECT_LT(kqtest::rms(off), 0.003) << "heard on the other device";
    const auto [afterS, afterH] = answerAndListen(1500);
    EXPECT_LT(kqtest::rms(afterS), 0.003);
    EXPECT_LT(kqtest::rms(afterH), 0.003);
    // The cases share one call manager, so each call is ended and a second of virtual time passed
    // before the next is announced.
    cm->terminateCalls();
    clock.advance(1000ms);
  }
}

TEST_F(SippRingingSound, WithoutAPreferenceTheDefaultDeviceAndTheFallbackRingUntilAnswered) {
  // prefs_ is left untouched, so there is no stored choice: the player runs at 100, not at the 80
  // used when a record merely lacks a volume.
  const auto [speakers, headset] = ring(QStringLiteral("nopref-1"), 2500);
  EXPECT_GT(ringLevel(speakers), 0.02);
  EXPECT_LT(kqtest::rms(headset), 0.003);
  ASSERT_NE(inbound_->playingPlayer(), nullptr);
  EXPECT_DOUBLE_EQ(inbound_->playingPlayer()->volume(), 100);
  // The fallback sounds beside the player, not instead of it, so answering has to silence both.
  EXPECT_TRUE(plugin_->isMp3Playing()) << "the plug-in fallback did not start";
  const auto [afterS, afterH] = answerAndListen(1500);
  EXPECT_FALSE(plugin_->isMp3Playing()) << "the fallback outlived the ringing";
  EXPECT_LT(kqtest::rms(afterS), 0.003);
  EXPECT_LT(kqtest::rms(afterH), 0.003);
}


// The audio settings as the program runs them drive the ringing and the keypad tones:
// a headset plugged in beside the built-in speakers becomes (after the debounce and the
// settle poll) the output and ring device and rings the next incoming call; an output
// the user then picks carries the next keypad tone.
class AudioSettingsRouting : public SippRingingSound {
 protected:
  // SippRingingSound::SetUp is bypassed, but its TearDown is still used, so the members that it
  // resets are made here as well. ring() and answerAndListen() do not fit this class, as they
  // record ring_headset, which does not exist here.
  void SetUp() override {
    // One built-in output and microphone (the fixture's two outputs are not made here).
    ASSERT_TRUE(pulse_.started()) << pulse_.log().toStdString();
    ASSERT_GE(pulse_.addNullSink(QStringLiteral("ring_speakers"), kSpeakers), 0);
    ASSERT_EQ(pulse_.pactl({QStringLiteral("set-default-sink"), QStringLiteral("ring_speakers")}), 0);
    ASSERT_GE(pulse_.addSineSource(QStringLiteral("array_mic"), QStringLiteral("Microphone Array (Intel Smart Sound Technology)"),
                                   440, QStringLiteral("Array mic feed")),
              0);
    // The instance is global to the process. It is set before the settings are created, and
    // TearDown clears it before store_ is destroyed.
    platform::preferences::PreferenceStore::setInstance(&store_);
    CallManagerFixture::SetUp();
    plugin_ = std::make_unique<call_kit::DesktopCallKitPlugin>();
    use_ = std::make_unique<kit::ScopedChannels>(*plugin_);
    inbound_ = std::make_unique<sip::DesktopInboundCallManager>();
    inbound_->setCallManager(cm.get());
    inbound_->setPreferences(&stored_);
    startRegistered();
    media::MediaPlayerOptions options;
    options.audioOutput = QStringLiteral("pulse");
    // This player plays nothing; it supplies the list of outputs and the signal that the list has
    // changed.
    watcher_ = KqMediaPlayer::createMediaPlayer(options);
    ASSERT_TRUE(watcher_);
    AudioSettingBlocPorts p;
    // The microphones as the sound server lists them (the engine is not needed here).
    p.listInputs = [this]() -> QCoro::Task<QList<AudioInputDevice>> {
      QList<AudioInputDevice> out;
      QString listing;
      pulse_.pactl({QStringLiteral("list"), QStringLiteral("sources")}, &listing);
      // Each block holds one source. From "Name: array_mic" the part after the label, up to the
      // line end, gives array_mic; text before the first source has no name and is skipped.
      for (const QString& block : listing.split(QStringLiteral("Source #"), Qt::SkipEmptyParts)) {
        const QString name = block.section(QStringLiteral("Name: "), 1).section(u'\n', 0, 0).trimmed();
        // PulseAudio gives every sink a ".monitor" source, which would otherwise be listed as a
        // microphone.
        if (name.isEmpty() || name.endsWith(QStringLiteral(".monitor"))) continue;
        out << AudioInputDevice{name, block.section(QStringLiteral("Description: "), 1).section(u'\n', 0, 0).trimmed()};
      }
      co_return out;
    };
    p.outputDevices = [this] { return outputs(); };
    p.mediaDevices = [] { return QList<webrtc::MediaDeviceInfo>{}; };
    p.selectAudioInput = [](const QString&) {};
    p.selectAudioOutput = [](const QString&) {};
    // This port and the next reach the real keypad-tone and ring routing that the test listens to;
    // the selection and volume ports around them do nothing.
    p.setDtmfOutputDevice = [](QString d) -> QCoro::Task<> { co_await utils::DTMF::setOutputDevice(d); };
    p.setRingAudioOutput = [](QString d) -> QCoro::Task<> { co_await RingPlayerUtil::setRingAudioOutput(d); };
    p.hasActiveCalls = [this] { return cm->hasActiveCalls(); };
    p.setCallsOutputVolume = [](double) -> QCoro::Task<> { co_return; };
    p.setSystemOutputVolume = [](double) {};
    p.setAppInputVolume = [](double) {};
    audio_ = std::make_unique<AudioSettingBloc>(std::move(p));
    // With audio_ as the context object, the connection ends when audio_ is destroyed, so the
    // lambda cannot run on a dead object.
    QObject::connect(watcher_.get(), &media::MediaPlayer::audioDevicesChanged, audio_.get(),
                     [this] { audio_->outputDevicesChanged(outputs()); });
    // Waits up to 5 s (50 times 100 ms) for the first devices, so that the settings have an output
    // list before the two events below are handled.
    for (int i = 0; i < 50 && outputs().isEmpty(); ++i) hold(100);
    audio_->outputDevicesChanged(outputs());
    audio_->add(SetDefaultAudioSettingsEvent{});
    audio_->add(InitializeAudioSettingsEvent{false, false});
    for (int i = 0; i < 150 && !audio_->loaded(); ++i) hold(100);
    ASSERT_TRUE(audio_->loaded()) << "the audio settings never loaded";
    // Fixes the starting point: the later move to the headset is then a real change.
    ASSERT_EQ(audio_->loaded()->outputDevice.description, kSpeakers);
  }
  void TearDown() override {
    // The settings go first, since their ports use watcher_ and cm; the store is detached last,
    // after everything that might still write to it.
    audio_.reset();
    watcher_.reset();
    SippRingingSound::TearDown();
    platform::preferences::PreferenceStore::setInstance(nullptr);
  }
  QList<AudioOutputDevice> outputs() const {
    QList<AudioOutputDevice> out;
    for (const auto& d : media::soundServerDevices(watcher_->audioDevices())) out << AudioOutputDevice{d.name, d.description};
    return out;
  }
  std::optional<AudioOutputDevice> output(const QString& description) const {
    for (const auto& d : outputs())
      if (d.description == description) return d;
    return std::nullopt;
  }

  QTemporaryDir dir_;
  // Initialised from dir_, so it must stay declared after it.
  platform::preferences::PreferenceStore store_{dir_.path() + QStringLiteral("/preferences.json")};
  StoredAudioSettingsPreference stored_;
  std::unique_ptr<media::MediaPlayer> watcher_;
  std::unique_ptr<AudioSettingBloc> audio_;
};

TEST_F(AudioSettingsRouting, APluggedHeadsetRingsTheNextCallAndAChosenOutputCarriesTheKeypadTone) {
  const QString jabra = QStringLiteral("Headset Earphone (Jabra Evolve2 65)");
  ASSERT_GE(pulse_.addNullSink(QStringLiteral("jabra_out"), jabra), 0);
  ASSERT_GE(pulse_.addSineSource(QStringLiteral("jabra_mic"), QStringLiteral("Headset Microphone (Jabra Evolve2 65)"), 880,
                                 QStringLiteral("Jabra mic feed")),
            0);
  // The system makes it its default too: only the settings' routing puts anything elsewhere.
  ASSERT_EQ(pulse_.pactl({QStringLiteral("set-default-sink"), QStringLiteral("jabra_out")}), 0);
  // Allows up to 15 s. hold() moves real and virtual time together, so delays on either clock run
  // out.
  for (int i = 0; i < 150 && audio_->loaded()->ringDevice.description != jabra; ++i) hold(100);
  ASSERT_EQ(audio_->loaded()->ringDevice.description, jabra);
  EXPECT_EQ(audio_->loaded()->inputDevice.label, QStringLiteral("Headset Microphone (Jabra Evolve2 65)"));
  // Gives the settings time to save their record before it is read back.
  hold(300);
  const std::optional<QString> record = stored_.audioSettings();
  ASSERT_TRUE(record);
  EXPECT_TRUE(record->contains(QStringLiteral("\"ringDevice\":\"") + jabra)) << record->toStdString();
  {
    // The block ends these recorders before new ones are opened on the same sinks for the keypad
    // tone.
    MonitorRecorder onJabra(QStringLiteral("jabra_out"));
    MonitorRecorder speakers(QStringLiteral("ring_speakers"));
    ASSERT_TRUE(onJabra.waitRunning());
    ASSERT_TRUE(speakers.waitRunning());
    call_ = incoming(QStringLiteral("settings-ring-1"));
    ASSERT_TRUE(call_);
    const size_t fromJ = onJabra.size(), fromS = speakers.size();
    inbound_->callStateChanged(*call_, {CallStateEnum::CALL_INITIATION, std::nullopt});
    clock.advance(200ms);
    hold(2500);
    EXPECT_GT(ringLevel(onJabra.samples(fromJ)), 0.02) << "the call does not ring on the plugged headset";
    EXPECT_LT(kqtest::rms(speakers.samples(fromS)), 0.003) << "the call rings on the speakers";
    inbound_->stopRingtone();
    cm->terminateCalls();
    clock.advance(1000ms);
    // Lets the ringing die away, so that it does not reach the keypad recording.
    hold(500);
  }

  // The user picks the speakers again: the next keypad tone plays there only.
  const auto speakersOut = output(kSpeakers);
  ASSERT_TRUE(speakersOut);
  // jabra_out is still the system default, so a tone on the speakers can only be the result of
  // this choice.
  audio_->add(UpdateOutputDeviceEvent{*speakersOut, false});
  for (int i = 0; i < 20 && audio_->loaded()->outputDevice.description != kSpeakers; ++i) hold(50);
  // The loop above watches only the settings' state; this extra time lets the routing coroutine
  // finish too.
  hold(300);
  MonitorRecorder speakers(QStringLiteral("ring_speakers"));
  MonitorRecorder onJabra(QStringLiteral("jabra_out"));
  ASSERT_TRUE(speakers.waitRunning());
  ASSERT_TRUE(onJabra.waitRunning());
  const size_t fromS = speakers.size(), fromJ = onJabra.size();
  kqtest::run(KestrelioKit::startDTMFTone(QStringLiteral("5")));
  hold(700);
  kqtest::run(KestrelioKit::stopDTMFTone());
  const auto s = speakers.samples(fromS), j = onJabra.samples(fromJ);
  // Key 5: 770 and 1336 Hz.
  double heard = 0, elsewhere = 0;
  // Only the lower of the key's two tones is measured, at its peak; an empty recording leaves
  // heard at 0 and fails the check.
  for (double v : kqtest::envelope(s, 770)) heard = std::max(heard, v);
  for (double v : kqtest::envelope(j, 770)) elsewhere = std::max(elsewhere, v);
  EXPECT_GT(heard, 0.02) << "the keypad tone is not on the chosen output";
  EXPECT_LT(elsewhere, 0.005) << "the keypad tone is on the headset";
}

}  // namespace
