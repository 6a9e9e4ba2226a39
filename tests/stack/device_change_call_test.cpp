// A headset plugged in during a call, with the audio settings as the program runs them
// (the media player's output list, the engine's microphones, the call state machine
// following the settings' events): the call's output moves to the headset and the far
// end's 440 Hz goes on there, and our microphone (660 Hz) becomes the headset's, whose 880 Hz the
// far end hears from then on, with no new offer. Checked over every 100 ms of the call.

#include "bloc/call/call_bloc.h"
#include "call_audio_test.h"
#include "features/menu/settings/audio_settings/bloc/audio_setting_bloc.h"
#include "platform/media_player/kq_media_player.h"
#include "platform/preferences/preference_store.h"
#include "utils/user_locale_provider.h"

#include <QTemporaryDir>

namespace {

using kqtest::BaresipPhone;
using kqtest::goertzelAmplitude;
using kqtest::kCallRate;
using kqtest::kWindow;
using kqtest::waitUntil;
using platform::preferences::PreferenceStore;

const QString kHeadsetOut = QStringLiteral("Headset Earphone (Jabra Evolve2 65)");
const QString kArray = QStringLiteral("Microphone Array (Intel Smart Sound Technology)");
const QString kHeadsetMic = QStringLiteral("Headset Microphone (Jabra Evolve2 65)");
// The built-in microphone's tone: not the far end's 440 Hz, which the echo canceller
// rightly removes from our microphone when it is played on our output.
constexpr int kArrayTone = 660;
constexpr double kSettle = 2.0;
constexpr int kBeforeSeconds = 6;
constexpr int kAfterSeconds = 8;

struct UsLocale final : utils::UserLocaleProvider {
  QString sourceLocale() const override { return QStringLiteral("en-US"); }
};

double level(const std::vector<float>& w, int hz) { return goertzelAmplitude(w, hz, kCallRate); }
std::string tones(const std::vector<float>& w) {
  return "rms " + std::to_string(kqtest::rms(w)) + ", 440 Hz " + std::to_string(level(w, 440)) + ", 660 Hz " +
         std::to_string(level(w, 660)) + ", 880 Hz " + std::to_string(level(w, 880));
}
bool hears(const std::vector<float>& w, int hz, int other) { return level(w, hz) > 0.02 && level(w, hz) > 2 * level(w, other); }

class DeviceChangeCall : public kqtest::CallAudioTest {
 protected:
  void SetUp() override {
    utils::UserLocaleProvider::setCurrent(&locale);
    CallAudioTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    // The built-in microphone, its tone fed through a sink no output list offers.
    ASSERT_GE(pulse.addSineSource(QStringLiteral("array_mic"), kArray, kArrayTone, QStringLiteral("Array mic feed")), 0);
    ASSERT_EQ(pulse.pactl({QStringLiteral("set-default-source"), QStringLiteral("array_mic")}), 0);
    PreferenceStore::setInstance(&store);
  }
  void TearDown() override {
    audio.reset();
    callBloc.reset();
    watcher.reset();
    CallAudioTest::TearDown();
    PreferenceStore::setInstance(nullptr);
    utils::UserLocaleProvider::setCurrent(nullptr);
  }

  QList<AudioOutputDevice> outputs() const {
    QList<AudioOutputDevice> out;
    for (const auto& d : media::soundServerDevices(watcher->audioDevices())) out << AudioOutputDevice{d.name, d.description};
    return out;
  }

  // The audio settings and the call state machine over the phone's manager and engine,
  // filled as the program fills them; loaded on the built-in devices.
  void startAudioSettings() {
    media::MediaPlayerOptions options;
    options.audioOutput = QStringLiteral("pulse");
    watcher = KqMediaPlayer::createMediaPlayer(options);
    ASSERT_TRUE(watcher);
    webrtc::MediaDevices* devices = &phone->engine().mediaDevices();
    sip::CallManager* cm = &phone->manager();
    AudioSettingBlocPorts p;
    p.listInputs = [devices]() -> QCoro::Task<QList<AudioInputDevice>> {
      QList<AudioInputDevice> out;
      for (const auto& d : devices->enumerateDevices())
        if (d.kind == QLatin1String("audioinput")) out << AudioInputDevice{d.deviceId, d.label};
      co_return out;
    };
    p.outputDevices = [this] { return outputs(); };
    p.mediaDevices = [devices] { return devices->enumerateDevices(); };
    p.selectAudioInput = [devices](const QString& id) { devices->selectAudioInput(id); };
    p.selectAudioOutput = [devices](const QString& id) { devices->selectAudioOutput(id); };
    p.setDtmfOutputDevice = [](QString) -> QCoro::Task<> { co_return; };
    p.setRingAudioOutput = [](QString) -> QCoro::Task<> { co_return; };
    p.hasActiveCalls = [cm] { return cm->hasActiveCalls(); };
    p.setCallsOutputVolume = [cm](double v) -> QCoro::Task<> { co_await cm->setOutputVolume(v); };
    p.setSystemOutputVolume = [](double) {};
    p.setAppInputVolume = [](double) {};
    audio = std::make_unique<AudioSettingBloc>(std::move(p));
    QObject::connect(watcher.get(), &media::MediaPlayer::audioDevicesChanged, audio.get(),
                     [this] { audio->outputDevicesChanged(outputs()); });

    bloc::CallBlocPorts ports;
    ports.user.storedUser = [] {
      auth::User u;
      u.id = QStringLiteral("u-1");
      u.extension = QStringLiteral("101");
      return std::optional<auth::User>(u);
    };
    ports.lookups.queryCallData = [](bloc::CallPtr) -> QCoro::Task<std::optional<graphql::CallIdFragment>> {
      co_return std::nullopt;
    };
    AudioSettingBloc* settings = audio.get();
    ports.getWebRTCDeviceId = [settings](const QString& label, const QString& kind) {
      return settings->getWebRTCDeviceId(label, kind);
    };
    callBloc = std::make_unique<bloc::CallBloc>(*cm, ports, nullptr, &feeds);
    QObject::connect(audio.get(), &AudioSettingBloc::eventPublished, &feeds, &bloc::CallFeeds::audioSettingEvent);

    ASSERT_TRUE(waitUntil([&] { return outputs().size() >= 2; }, 5000)) << "the player lists no sinks";
    audio->outputDevicesChanged(outputs());
    audio->add(SetDefaultAudioSettingsEvent{});
    audio->add(InitializeAudioSettingsEvent{false, false});
    ASSERT_TRUE(waitUntil([&] { return audio->loaded() != nullptr; }, 15000)) << "the audio settings never loaded";
    ASSERT_EQ(audio->loaded()->inputDevice.label, kArray);
    ASSERT_EQ(audio->loaded()->outputDevice.description, QStringLiteral("Speakers"));
  }

  UsLocale locale;
  QTemporaryDir dir;
  PreferenceStore store{dir.path() + QStringLiteral("/preferences.json")};
  std::unique_ptr<media::MediaPlayer> watcher;
  bloc::CallFeeds feeds;
  std::unique_ptr<AudioSettingBloc> audio;
  std::unique_ptr<bloc::CallBloc> callBloc;
};

TEST_F(DeviceChangeCall, AHeadsetPluggedInMidCallTakesTheCallsOutputAndMicrophoneWithoutANewOffer) {
  BaresipPhone far(baresipOptions(440));
  ASSERT_TRUE(waitUntil([&] { return far.registered(); }, 15000)) << far.output().toStdString();
  ASSERT_NO_FATAL_FAILURE(startPhone());
  ASSERT_NO_FATAL_FAILURE(startAudioSettings());
  kqtest::MonitorRecorder speakers(QStringLiteral("speakers"));
  ASSERT_TRUE(speakers.waitRunning());

  const auto call = phone->dial(QStringLiteral("102"));
  ASSERT_TRUE(call) << "no call came up\n" << far.output().right(3000).toStdString();
  ASSERT_TRUE(waitUntil([&] { return far.established() == 1; }, 5000)) << far.output().toStdString();
  webrtc::PeerConnection* pc = call->session->connection();
  ASSERT_TRUE(pc);
  QStringList offers;  // signalling changes after the answer: a new offer either way
  QObject context;
  QObject::connect(pc, &webrtc::PeerConnection::signalingStateChanged, &context,
                   [&](webrtc::SignalingState s) { offers << webrtc::toText(s); });
  const size_t answeredAt = speakers.size();

  // Before: the built-in devices.
  waitUntil([&] { return call->session->isEnded(); }, kBeforeSeconds * 1000);
  ASSERT_FALSE(call->session->isEnded());

  // The headset comes: its output and microphone.
  size_t movedAt = 0;  // the speakers' length when the engine's output moved
  QObject::connect(&phone->engine().mediaDevices(), &webrtc::MediaDevices::audioOutputChanged, &context,
                   [&](const QString&) { movedAt = speakers.size(); });
  ASSERT_GE(pulse.addNullSink(QStringLiteral("jabra_out"), kHeadsetOut), 0);
  kqtest::MonitorRecorder headset(QStringLiteral("jabra_out"));
  ASSERT_TRUE(headset.waitRunning());
  const size_t headsetFrom = headset.size();
  ASSERT_GE(pulse.addSineSource(QStringLiteral("jabra_mic"), kHeadsetMic, 880, QStringLiteral("Jabra mic feed")), 0);
  ASSERT_TRUE(waitUntil([&] { return movedAt != 0; }, 15000)) << "the call's output never moved";
  EXPECT_EQ(audio->loaded()->outputDevice.description, kHeadsetOut);
  EXPECT_TRUE(waitUntil([&] { return audio->loaded()->inputDevice.label == kHeadsetMic; }, 3000));
  const size_t headsetAtMove = headset.size();

  // After: the rest of the call, then our hang-up.
  waitUntil([&] { return call->session->isEnded(); }, kAfterSeconds * 1000);
  ASSERT_FALSE(call->session->isEnded()) << "the call ended";
  const size_t speakersEnd = speakers.size(), headsetEnd = headset.size();
  core::spawn(call->hangup(), "hang-up");
  waitUntil([&] { return call->session->isEnded(); }, 5000);
  EXPECT_TRUE(waitUntil([&] { return far.ended() == 1; }, 10000)) << far.output().right(3000).toStdString();

  // Our output: the far end's 440 Hz on the speakers up to the move, on the headset from
  // a moment after it to the hang-up (and never on the speakers again).
  const std::vector<float> s = speakers.samples();
  const std::vector<float> before(s.begin() + long(answeredAt + size_t(kSettle * kCallRate)), s.begin() + long(movedAt));
  EXPECT_TRUE(kqtest::everyWindow(before, double(before.size()) / kCallRate,
                                  [](const std::vector<float>& w) { return hears(w, 440, 880); }, tones))
      << "the speakers before the headset";
  const std::vector<float> h = headset.samples();
  const size_t gap = kCallRate / 2;  // what was already on its way to the speakers
  const std::vector<float> after(h.begin() + long(headsetAtMove + gap), h.begin() + long(headsetEnd));
  EXPECT_TRUE(kqtest::everyWindow(after, double(after.size()) / kCallRate,
                                  [](const std::vector<float>& w) { return level(w, 440) > 0.02; }, tones))
      << "the headset after it came";
  const std::vector<float> speakersLater(s.begin() + long(std::min(speakersEnd, movedAt + gap)), s.begin() + long(speakersEnd));
  EXPECT_LT(kqtest::rms(speakersLater), 0.003) << "the call still plays on the speakers";
  const std::vector<float> headsetEarly(h.begin() + long(headsetFrom), h.begin() + long(headsetAtMove));
  EXPECT_LT(level(headsetEarly, 440), 0.01) << "the headset played the call before the move";

  // What the far end decoded: our 660 Hz, then the headset's 880 Hz to the end, with one
  // change between (at most a second of neither) and the 880 Hz for about the time after.
  const std::vector<float> heard = kqtest::span(far.heard(), 0.5, double(far.heard().size()) / kCallRate - 0.5);
  ASSERT_GT(heard.size(), size_t(kCallRate) * (kBeforeSeconds + kAfterSeconds - 3)) << "the far end decoded little";
  std::vector<int> kind;  // kArrayTone, 880, or 0 for neither, per window
  for (size_t i = 0; i + kWindow <= heard.size(); i += kWindow) {
    const std::vector<float> w(heard.begin() + long(i), heard.begin() + long(i + kWindow));
    kind.push_back(hears(w, kArrayTone, 880) ? kArrayTone : hears(w, 880, kArrayTone) ? 880 : 0);
  }
  const auto firstHigh = std::find(kind.begin(), kind.end(), 880);
  ASSERT_NE(firstHigh, kind.end()) << "the far end never heard the headset's microphone";
  const auto lastLow = std::find(kind.rbegin(), kind.rend(), kArrayTone);
  ASSERT_NE(lastLow, kind.rend()) << "the far end never heard the built-in microphone";
  const long lastLowAt = long(kind.rend() - lastLow) - 1, firstHighAt = long(firstHigh - kind.begin());
  EXPECT_LT(lastLowAt, firstHighAt) << "the microphones alternated";
  EXPECT_LE(firstHighAt - lastLowAt - 1, 10) << "more than a second of neither microphone";
  const long neitherBefore = std::count(kind.begin(), kind.begin() + std::min(lastLowAt, firstHighAt), 0);
  const long neitherAfter = std::count(kind.begin() + std::max(lastLowAt, firstHighAt), kind.end(), 0);
  EXPECT_EQ(neitherBefore + neitherAfter, 0) << "windows without our microphone away from the change";
  const double highSeconds = double(kind.end() - firstHigh) / 10.0;
  EXPECT_GT(highSeconds, kAfterSeconds - 3.0) << "the headset's microphone came late";
  EXPECT_LT(highSeconds, kAfterSeconds + 1.0) << "the headset's microphone came before it was plugged in";

  EXPECT_TRUE(offers.isEmpty()) << "signalling changed during the call: " << offers.join(u' ').toStdString();
}

}  // namespace
