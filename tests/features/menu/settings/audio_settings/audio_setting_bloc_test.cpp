// The audio settings holder over scripted device lists on the virtual clock: the two
// loads and the first launch, hot-plug in and out with the debounce and the settle
// poll, the user's changes during a call, volumes, and what the record keeps.

#include "features/menu/settings/audio_settings/bloc/audio_setting_bloc.h"

#include "core/time/virtual_clock.h"
#include "features/menu/settings/audio_settings/data/audio_settings_prefs.h"
#include "platform/preferences/preference_store.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <stdexcept>

using platform::preferences::PreferenceStore;

namespace {

// An output's name serves as its id and its description as the label shown. The state and the
// record's "outputDevice" are checked by description, the selection calls by name.
const AudioOutputDevice kSpeakers{"pulse/speakers", "Speakers (Realtek(R) Audio)"};
// The speakers a second time behind a "Default - " prefix: two entries in the list for one real
// output.
const AudioOutputDevice kDefaultAlias{"pulse/default-speakers", "Default - Speakers (Realtek(R) Audio)"};
const AudioOutputDevice kHeadset{"pulse/jabra", "Headset Earphone (Jabra Evolve2 65)"};
const AudioOutputDevice kJunk{"openal", "OpenAL Soft"};
const AudioInputDevice kArray{"mic-array", "Microphone Array (Intel Smart Sound Technology)"};
const AudioInputDevice kHeadsetMic{"mic-jabra", "Headset Microphone (Jabra Evolve2 65)"};
// A list holding nothing but this one counts as having no microphone, as NoMicrophoneIsAnError
// shows.
const AudioInputDevice kStereoMix{"mix", "Stereo Mix (Realtek)"};

// The ports are lambdas that read mics, outs, inCall and failRouting at the moment they are
// called, and write what they are asked to do into the lists. A test changes the members, tells
// the holder about the outputs, and moves time with run().
class AudioSettingBlocTest : public ::testing::Test {
 protected:
  core::time::VirtualClock clock;
  // Members are destroyed in reverse order, so this scope ends before the clock it refers to.
  core::time::ScopedClock scoped{clock};
  QTemporaryDir dir;
  PreferenceStore store{dir.path() + "/preferences.json"};

  QList<AudioInputDevice> mics{kArray, kStereoMix};
  QList<AudioOutputDevice> outs{kSpeakers, kDefaultAlias};
  bool inCall = false;
  bool failRouting = false;
  QStringList selected;  // "in:<id>", "out:<id>"
  QStringList routed;    // descriptions sent to the tone and ring routing
  QList<double> callVolumes;
  QList<double> systemVolumes;
  QList<double> appInputVolumes;
  QList<std::pair<bloc::AudioSettingEventKind, QString>> published;
  std::unique_ptr<AudioSettingBloc> bloc;

  void SetUp() override { PreferenceStore::setInstance(&store); }
  void TearDown() override {
    // The holder goes first, while the store it was working with is still the current instance.
    bloc.reset();
    PreferenceStore::setInstance(nullptr);
  }

  void make() {
    AudioSettingBlocPorts p;
    p.listInputs = [this]() -> QCoro::Task<QList<AudioInputDevice>> {
      // A copy: co_return moves from what it is given, even a member.
      QList<AudioInputDevice> copy = mics;
      co_return copy;
    };
    p.outputDevices = [this] { return outs; };
    // The same labels appear here under ids with a "w-" prefix. A recorded "in:w-mic-jabra"
    // therefore shows that the id came from this list and not from listInputs, where that
    // microphone is "mic-jabra".
    p.mediaDevices = [this] {
      QList<webrtc::MediaDeviceInfo> all;
      for (const auto& m : mics) all << webrtc::MediaDeviceInfo{"w-" + m.id, "audioinput", m.label};
      for (const auto& o : outs) all << webrtc::MediaDeviceInfo{"w-" + o.name, "audiooutput", o.description};
      return all;
    };
    p.selectAudioInput = [this](const QString& id) { selected << "in:" + id; };
    p.selectAudioOutput = [this](const QString& id) { selected << "out:" + id; };
    p.setDtmfOutputDevice = [this](QString d) -> QCoro::Task<> {
      // Thrown inside a coroutine, so the caller meets the error when it awaits the task, not when
      // it calls the port.
      if (failRouting) throw std::runtime_error("plug-in refused");
      routed << d;
      co_return;
    };
    p.setRingAudioOutput = [this](QString d) -> QCoro::Task<> {
      if (failRouting) throw std::runtime_error("plug-in refused");
      // The prefix keeps the ring routing apart from the tone routing, which puts the bare
      // description in the same list.
      routed << "ring:" + d;
      co_return;
    };
    p.hasActiveCalls = [this] { return inCall; };
    p.setCallsOutputVolume = [this](double v) -> QCoro::Task<> {
      callVolumes << v;
      co_return;
    };
    p.setSystemOutputVolume = [this](double v) { systemVolumes << v; };
    p.setAppInputVolume = [this](double v) { appInputVolumes << v; };
    bloc = std::make_unique<AudioSettingBloc>(std::move(p));
    // Connected before the first list is handed over, so that published also catches what that
    // list sets off.
    QObject::connect(bloc.get(), &AudioSettingBloc::eventPublished,
                     [this](bloc::AudioSettingEventKind k, const QString& l) { published << std::pair{k, l}; });
    // No time passes here: the list waits in the debounce until the test moves the clock.
    bloc->outputDevicesChanged(outs);
  }

  // Time moves in 50 ms steps with the event loop served after each, so that a timer started by a
  // handler in one step can fire in a later one. A length that is no multiple of 50 is rounded up:
  // run(120) takes three steps, 150 ms.
  void run(int ms) {
    for (int t = 0; t < ms; t += 50) {
      clock.advance(std::chrono::milliseconds(50));
      QCoreApplication::processEvents();
    }
  }

  // Start-up as the root view does it, run until loaded.
  void start() {
    make();
    run(400);  // the first list settles through the debounce
    // On an empty store this event writes the eleven-key record; the load after it leaves nine
    // keys.
    bloc->add(SetDefaultAudioSettingsEvent{});
    bloc->add(InitializeAudioSettingsEvent{false, false});
    run(4000);
    ASSERT_TRUE(bloc->loaded()) << "not loaded";
  }

  // Needs a stored record that parses; value() throws when the key is absent from the store.
  Json record() { return *core::parseJson(store.getString("audioSettings").value()); }
  // Keys come out in the order the record holds them, so comparing with a list checks the order as
  // well as the names.
  QStringList keys() {
    QStringList k;
    // One named copy, because both iterators must come from the same object and record() parses a
    // new one at each call.
    const Json r = record();
    for (auto it = r.begin(); it != r.end(); ++it) k << QString::fromStdString(it.key());
    return k;
  }
  QString str(const char* key) {
    const Json r = record();
    // The marker tells a missing key from one stored as an empty string.
    return r.contains(key) ? core::qstr(r[key]) : QStringLiteral("<absent>");
  }
  int publishedOf(bloc::AudioSettingEventKind k) {
    int n = 0;
    for (const auto& p : published)
      if (p.first == k) ++n;
    return n;
  }
  // Needs a loaded state, since loaded() is null otherwise. Call it again after an event rather
  // than keeping the reference.
  const AudioSettingLoaded& s() { return *bloc->loaded(); }
  // Both lists change at once, but the holder is told of the outputs alone and has to ask
  // listInputs for the microphones. Nothing follows until run() moves the clock.
  void plug(bool in) {
    if (in) {
      outs = {kHeadset, kSpeakers, kDefaultAlias};
      mics = {kHeadsetMic, kArray, kStereoMix};
    } else {
      outs = {kSpeakers, kDefaultAlias};
      mics = {kArray, kStereoMix};
    }
    bloc->outputDevicesChanged(outs);
  }
};

// What a load leaves in the record, in this order. Against the first launch's eleven keys,
// previousInputDevice and previousOutputDevice are gone.
const QStringList kNineKeys = {"ringDevice",   "outputDevice", "inputDevice",          "inputVolume", "outputVolume",
                               "ringVolume",   "isBluetooth",  "useSeparateRingDevice", "lastUpdated"};

}  // namespace

TEST_F(AudioSettingBlocTest, FirstLaunchWritesElevenKeysNamingTheBuiltIns) {
  // The headset stands first in both lists, so simply taking the first entry would fail here.
  mics = {kHeadsetMic, kArray};
  outs = {kHeadset, kSpeakers};
  // Not start(): without the Initialize event the state can stay at AudioSettingInitial, which is
  // checked below.
  make();
  bloc->add(SetDefaultAudioSettingsEvent{});
  run(3000);
  EXPECT_EQ(keys(), (QStringList{"ringDevice", "outputDevice", "inputDevice", "inputVolume", "previousInputDevice",
                                 "previousOutputDevice", "outputVolume", "ringVolume", "isBluetooth",
                                 "useSeparateRingDevice", "lastUpdated"}));
  EXPECT_EQ(str("outputDevice"), kSpeakers.description);
  EXPECT_EQ(str("inputDevice"), kArray.label);
  EXPECT_TRUE(std::holds_alternative<AudioSettingInitial>(bloc->state())) << "first launch emits nothing";
  EXPECT_TRUE(selected.contains("in:w-" + kArray.id));
  EXPECT_TRUE(routed.contains(kSpeakers.description));
}

TEST_F(AudioSettingBlocTest, StartUpLoadShowsBuiltInsAndRewritesNineKeys) {
  mics = {kHeadsetMic, kArray};
  outs = {kHeadset, kSpeakers};
  start();
  EXPECT_EQ(s().outputDevice.description, kSpeakers.description);
  EXPECT_EQ(s().inputDevice, kArray);
  // The test stores no volume, so 0.8 is the default.
  EXPECT_DOUBLE_EQ(s().outputVolume, 0.8);
  EXPECT_EQ(s().availableOutputDevices.size(), 2);
  EXPECT_EQ(keys(), kNineKeys);
}

TEST_F(AudioSettingBlocTest, VanishedStoredOutputFallsBackAndIsStored) {
  // The microphone is one that is present, so just the ring and output names miss. 0.4 differs
  // from the default 0.8, which shows that a stored volume survives the fallback of its device.
  store.setString("audioSettings", R"j({"ringDevice":"Gone","outputDevice":"Gone","inputDevice":"Microphone Array (Intel Smart Sound Technology)","inputVolume":1,"outputVolume":0.4,"ringVolume":2,"outputDeviceId":"x"})j");
  start();
  EXPECT_EQ(s().outputDevice.description, kSpeakers.description);
  EXPECT_DOUBLE_EQ(s().inputVolume, 1.0) << "an integer volume reads as real";
  EXPECT_DOUBLE_EQ(s().ringVolume, 1.0) << "out of range is clamped";
  EXPECT_DOUBLE_EQ(s().outputVolume, 0.4);
  EXPECT_EQ(str("outputDevice"), kSpeakers.description);
  EXPECT_EQ(keys(), kNineKeys) << "outputDeviceId is gone after a load";
}

TEST_F(AudioSettingBlocTest, PreviousDevicesReturnAtTheNextStart) {
  mics = {kHeadsetMic, kArray};
  outs = {kHeadset, kSpeakers};
  // The built-ins are stored as current and the headset as previous, with both plugged in. The
  // four-argument arg() fills the repeated %1 and %4 in one pass and does not substitute again
  // inside a label.
  store.setString("audioSettings",
                  QStringLiteral(R"j({"ringDevice":"%1","outputDevice":"%1","inputDevice":"%2","previousInput":"%3","previousOutput":"%4","previousRing":"%4"})j")
                      .arg(kSpeakers.description, kArray.label, kHeadsetMic.label, kHeadset.description));
  start();
  EXPECT_EQ(s().inputDevice, kHeadsetMic);
  EXPECT_EQ(s().outputDevice.description, kHeadset.description);
  EXPECT_EQ(s().ringDevice.description, kHeadset.description);
  EXPECT_EQ(keys(), kNineKeys) << "previous devices are restored once";
}

TEST_F(AudioSettingBlocTest, DamagedRecordTakesTheRecoveryPathOnce) {
  // The JSON itself is valid; the damage is a string where a number belongs.
  store.setString("audioSettings", R"j({"outputVolume":"loud"})j");
  start();
  ASSERT_TRUE(s().errorMessage.has_value());
  EXPECT_TRUE(s().errorMessage->startsWith("Using default settings due to error: "));
  EXPECT_EQ(s().outputDevice.description, kSpeakers.description);
  EXPECT_EQ(keys(), kNineKeys);
  bloc->add(UpdateRingVolumeEvent{0.5, false});
  run(100);
  EXPECT_FALSE(s().errorMessage.has_value()) << "an error travels in one state only";
}

TEST_F(AudioSettingBlocTest, NoMicrophoneIsAnError) {
  // The list is not empty, so the error has to come from leaving this entry out.
  mics = {kStereoMix};
  make();
  bloc->add(InitializeAudioSettingsEvent{false, false});
  run(9000);
  const auto* e = std::get_if<AudioSettingError>(&bloc->state());
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->message.startsWith("Failed to load audio devices: "));
}

TEST_F(AudioSettingBlocTest, HeadsetInSwitchesOnceAndOutFallsBackRememberingIt) {
  start();
  // start() has already selected and routed the built-ins; from here the lists hold the switch
  // alone.
  selected.clear();
  routed.clear();
  // Three changes within 300 ms: only the last list counts.
  outs = {kSpeakers, kDefaultAlias, kJunk};
  bloc->outputDevicesChanged(outs);
  run(100);
  outs = {kHeadset, kSpeakers};
  bloc->outputDevicesChanged(outs);
  run(100);
  plug(true);
  // The third change came at 200 ms, so its debounce ends at 500 ms and the check below is at 450
  // ms. Without the restart, the first list would have been taken at 300 ms and the second at 400
  // ms.
  run(250);
  EXPECT_EQ(publishedOf(bloc::AudioSettingEventKind::SetNewAudioSettings), 0) << "the microphones settle first";
  run(3000);
  // One event, although an output and a microphone both arrived.
  EXPECT_EQ(publishedOf(bloc::AudioSettingEventKind::SetNewAudioSettings), 1);
  EXPECT_EQ(s().inputDevice, kHeadsetMic);
  EXPECT_EQ(s().outputDevice.description, kHeadset.description);
  EXPECT_EQ(s().ringDevice.description, kHeadset.description);
  EXPECT_TRUE(selected.contains("in:w-" + kHeadsetMic.id));
  EXPECT_TRUE(selected.contains("out:w-" + kHeadset.name));
  EXPECT_TRUE(routed.contains("ring:" + kHeadset.description));
  EXPECT_EQ(str("inputDevice"), kHeadsetMic.label);
  EXPECT_EQ(str("ringDevice"), kHeadset.description);

  plug(false);
  run(3500);
  EXPECT_EQ(s().inputDevice, kArray);
  EXPECT_EQ(s().outputDevice.description, kSpeakers.description);
  // The labels are kept under the keys that PreviousDevicesReturnAtTheNextStart reads back.
  EXPECT_EQ(str("previousInput"), kHeadsetMic.label);
  EXPECT_EQ(str("previousOutput"), kHeadset.description);
  EXPECT_EQ(str("previousRing"), kHeadset.description);
}

TEST_F(AudioSettingBlocTest, AListIsTakenAfter300msWithoutAnotherChange) {
  start();
  const auto knowsHeadset = [this] {
    // Looks at the known outputs rather than the state, which also waits for the microphones to
    // settle.
    for (const auto& d : bloc->lastKnownOutputDevices())
      if (d.name == kHeadset.name) return true;
    return false;
  };
  ASSERT_FALSE(knowsHeadset());
  outs = {kHeadset, kSpeakers};
  bloc->outputDevicesChanged(outs);
  // The clock is moved directly, since the 50 ms steps of run() cannot stop at 299 ms.
  clock.advance(std::chrono::milliseconds(299));
  QCoreApplication::processEvents();
  EXPECT_FALSE(knowsHeadset()) << "taken before 300 ms";
  clock.advance(std::chrono::milliseconds(1));
  QCoreApplication::processEvents();
  EXPECT_TRUE(knowsHeadset()) << "not taken at 300 ms";
}

TEST_F(AudioSettingBlocTest, JunkSinkOrAnOutputTheListsHideChangesNothing) {
  start();
  published.clear();
  // Two additions at once: the junk sink, and a sink described as a microphone feed.
  outs = {kSpeakers, kDefaultAlias, kJunk, AudioOutputDevice{"pulse/mic-feed", "Array mic feed"}};
  bloc->outputDevicesChanged(outs);
  run(3000);
  // Together the loop and the count demand that nothing was published: the loop lets no kind but
  // Other pass, and the count allows none of that kind.
  for (const auto& p : published) EXPECT_EQ(p.first, bloc::AudioSettingEventKind::Other);
  EXPECT_EQ(publishedOf(bloc::AudioSettingEventKind::Other), 0) << "neither a switch nor a refresh";
  EXPECT_EQ(s().outputDevice.description, kSpeakers.description);
}

TEST_F(AudioSettingBlocTest, InCallOutputChoicePairsTheMicrophoneForTheCall) {
  outs = {kHeadset, kSpeakers};
  mics = {kHeadsetMic, kArray};
  start();
  selected.clear();
  // Set after start(), so the loads ran as outside a call and just the choices below are made
  // during one.
  inCall = true;
  bloc->add(UpdateOutputDeviceEvent{kHeadset, true});
  run(200);
  EXPECT_EQ(s().inputDevice, kHeadsetMic);
  EXPECT_EQ(s().outputDevice.description, kHeadset.description);
  ASSERT_EQ(publishedOf(bloc::AudioSettingEventKind::SetNewAudioDevicesOnCall), 1);
  // Other kinds may be in the list too, so the label is checked on the call event alone.
  for (const auto& p : published) {
    if (p.first == bloc::AudioSettingEventKind::SetNewAudioDevicesOnCall) {
      EXPECT_EQ(p.second, kHeadsetMic.label);
    }
  }
  EXPECT_FALSE(selected.contains("in:w-" + kHeadsetMic.id)) << "during a call the call moves itself";
  // The id stored is the sink's name, "pulse/jabra", beside the description under "outputDevice".
  EXPECT_EQ(str("outputDeviceId"), kHeadset.name);
  EXPECT_EQ(str("inputDevice"), kHeadsetMic.label);

  // The first (built-in) output brings the first microphone, even though names match elsewhere.
  bloc->add(UpdateOutputDeviceEvent{kSpeakers, true});
  run(200);
  EXPECT_EQ(s().inputDevice, kArray);
}

TEST_F(AudioSettingBlocTest, FailedToneRoutingShowsOnceAndTheChoiceIsStored) {
  outs = {kHeadset, kSpeakers};
  start();
  // Switched on after start(), so that the routing done by the load still works.
  failRouting = true;
  bloc->add(UpdateOutputDeviceEvent{kHeadset, false});
  run(200);
  ASSERT_TRUE(s().errorMessage.has_value());
  EXPECT_EQ(*s().errorMessage, "Failed to set output device: plug-in refused");
  // The refused routing does not undo the choice: the record and the state both hold the headset.
  EXPECT_EQ(str("outputDevice"), kHeadset.description);
  EXPECT_EQ(s().outputDevice.description, kHeadset.description);
}

TEST_F(AudioSettingBlocTest, RingDeviceAndVolumes) {
  outs = {kHeadset, kSpeakers};
  start();
  bloc->add(UpdateRingDeviceEvent{kHeadset});
  run(100);
  // The output is the speakers, so a headset for ringing is a separate device; choosing the
  // speakers below makes the two equal again and clears the flag.
  EXPECT_TRUE(s().useSeparateRingDevice);
  EXPECT_EQ(record()["useSeparateRingDevice"], true);
  bloc->add(UpdateRingDeviceEvent{kSpeakers});
  run(100);
  EXPECT_FALSE(s().useSeparateRingDevice);

  // The volume stands at 0.8, and 0.805 is 0.005 away, half the smallest change that counts.
  bloc->add(UpdateOutputVolumeEvent{0.805, true});
  run(100);
  EXPECT_TRUE(callVolumes.isEmpty()) << "under 0.01 changes nothing";
  EXPECT_DOUBLE_EQ(s().outputVolume, 0.8);
  // The second argument marks a change that came from the system volume: the calls and the record
  // follow it.
  bloc->add(UpdateOutputVolumeEvent{0.6, true});
  run(100);
  EXPECT_EQ(callVolumes, QList<double>{0.6});
  EXPECT_DOUBLE_EQ(s().outputVolume, 0.6);
  EXPECT_DOUBLE_EQ(record()["outputVolume"].get<double>(), 0.6);
  EXPECT_TRUE(systemVolumes.isEmpty()) << "a change of the system volume is not set back on it";
  // The slider sets the system volume.
  bloc->add(UpdateOutputVolumeEvent{0.4, false});
  run(100);
  EXPECT_EQ(callVolumes, (QList<double>{0.6, 0.4}));
  EXPECT_EQ(systemVolumes, QList<double>{0.4});
  bloc->add(UpdateInputVolumeEvent{0.3});
  run(100);
  EXPECT_DOUBLE_EQ(record()["inputVolume"].get<double>(), 0.3);
  // The list was not cleared after start(), so this also shows that the loads set no microphone
  // volume.
  EXPECT_EQ(appInputVolumes, QList<double>{0.3});
  bloc->add(UpdateInputVolumeEvent{0.305});
  run(100);
  EXPECT_EQ(appInputVolumes, QList<double>{0.3}) << "under 0.01 changes nothing";
}

TEST_F(AudioSettingBlocTest, UserLoadInACallShowsWithoutApplying) {
  outs = {kHeadset, kSpeakers};
  mics = {kHeadsetMic, kArray};
  // The output and the microphone are present, and just the ring device is not, so one load shows
  // both treatments.
  store.setString("audioSettings",
                  QStringLiteral(R"j({"ringDevice":"Gone","outputDevice":"%1","inputDevice":"%2","outputVolume":0.3})j")
                      .arg(kHeadset.description, kHeadsetMic.label));
  start();
  selected.clear();
  routed.clear();
  // inCall stays false in this test; the event's two flags are what sets this load apart from the
  // one in start().
  bloc->add(InitializeAudioSettingsEvent{true, true});
  // Checked before the clock moves: the loading state is there as soon as the event is added.
  EXPECT_TRUE(std::holds_alternative<AudioSettingLoading>(bloc->state()));
  run(3000);
  EXPECT_TRUE(selected.isEmpty());
  EXPECT_TRUE(routed.isEmpty());
  EXPECT_EQ(s().outputDevice.description, kHeadset.description) << "found devices are shown as stored";
  EXPECT_EQ(s().ringDevice.description, kSpeakers.description) << "the first only for the one not found";
  EXPECT_DOUBLE_EQ(s().outputVolume, 0.3) << "volumes as read";
}
