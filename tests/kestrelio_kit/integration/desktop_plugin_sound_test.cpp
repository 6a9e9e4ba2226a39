// Our desktop plug-in's sounds, heard on the monitors of a private PulseAudio
// server's null sinks: which frequencies, in which cadence, on which output, and
// that a keypad tone ends with its key and a looped file with "stopMp3".

#include "kestrelio_kit/kestrelio_kit.h"
#include "monitor_recorder.h"
#include "platform/call_kit/desktop_call_kit_plugin.h"
#include "pulse_server.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include "platform/assets/asset_resolver.h"
#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>

using call_kit::PlatformError;
using kqtest::MonitorRecorder;

namespace {

const QString kSpeakers = QStringLiteral("Speakers (Kit Test)");
const QString kHeadset = QStringLiteral("Headset Earphone (Kit Test)");

// Keeps the loop turning for a while (the plug-in hears its outputs' ends there).
void hold(int ms) {
  kqtest::waitUntil([] { return false; }, std::chrono::milliseconds(ms));
}

double level(const std::vector<float>& s, double frequency) {
  return kqtest::goertzelAmplitude(s, frequency, MonitorRecorder::kRate);
}

// The middle of the longest "on" stretch, for frequency checks.
std::vector<float> onStretch(const std::vector<float>& s, double frequency) {
  const auto env = kqtest::envelope(s, frequency);
  size_t bestStart = 0, bestLen = 0, start = 0, len = 0;
  for (size_t i = 0; i < env.size(); ++i) {
    if (env[i] > 0.04) {
      if (len == 0) start = i;
      if (++len > bestLen) bestLen = len, bestStart = start;
    } else {
      len = 0;
    }
  }
  if (bestLen < 6) return {};
  const size_t w = MonitorRecorder::kRate / 50;
  return std::vector<float>(s.begin() + long((bestStart + 2) * w), s.begin() + long((bestStart + bestLen - 2) * w));
}

class PluginSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pulse_.started()) << "PulseAudio did not start: " << pulse_.log().toStdString();
    ASSERT_GE(pulse_.addNullSink(QStringLiteral("kit_speakers"), kSpeakers), 0);
    ASSERT_GE(pulse_.addNullSink(QStringLiteral("kit_headset"), kHeadset), 0);
    ASSERT_EQ(pulse_.pactl({QStringLiteral("set-default-sink"), QStringLiteral("kit_speakers")}), 0);
    plugin_ = std::make_unique<call_kit::DesktopCallKitPlugin>();
    use_ = std::make_unique<kit::ScopedChannels>(*plugin_);
  }
  void TearDown() override {
    use_.reset();
    plugin_.reset();
  }

  // Runs `act`, then records `ms` more of the sink.
  std::vector<float> record(const QString& sink, int ms, const std::function<void()>& act) {
    MonitorRecorder rec(sink);
    EXPECT_TRUE(rec.ok());
    EXPECT_TRUE(rec.waitRunning());
    const size_t from = rec.size();
    act();
    hold(ms);
    return rec.samples(from);
  }

  kqtest::PulseServer pulse_;
  std::unique_ptr<call_kit::DesktopCallKitPlugin> plugin_;
  std::unique_ptr<kit::ScopedChannels> use_;
};

struct CadenceCase {
  RingLocale locale;
  double low, high;         // its two frequencies
  double absent;            // the other locale's, which must not sound
  std::vector<int> onOff;   // the first runs, ms
  int recordMs;
};

TEST_F(PluginSoundTest, RingbackHasItsLocalesFrequenciesAndCadence) {
  const std::vector<CadenceCase> cases = {
      {RingLocale::UK, 400, 450, 480, {400, 200, 400, 2000, 400}, 3900},
      {RingLocale::US, 440, 480, 400, {2000, 4000, 2000}, 6800},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ringLocaleText(c.locale).toStdString());
    const auto s = record(QStringLiteral("kit_speakers"), c.recordMs, [&] { kqtest::run(KestrelioKit::startRing(c.locale)); });
    kqtest::run(KestrelioKit::stopRing());
    const auto on = onStretch(s, c.low);
    ASSERT_FALSE(on.empty());
    EXPECT_GT(level(on, c.low), 0.08);
    EXPECT_GT(level(on, c.high), 0.08);
    EXPECT_LT(level(on, c.absent), 0.02);
    const auto rs = kqtest::runs(kqtest::envelope(s, c.low), 0.04);
    ASSERT_GE(rs.size(), c.onOff.size()) << kqtest::describe(rs);
    for (size_t i = 0; i + 1 < c.onOff.size(); ++i) {  // the last run is cut by the recording's end
      EXPECT_EQ(rs[i].on, i % 2 == 0) << kqtest::describe(rs);
      EXPECT_NEAR(rs[i].ms, c.onOff[i], 60) << "run " << i << ": " << kqtest::describe(rs);
    }
  }
  EXPECT_FALSE(plugin_->isRinging());
}

TEST_F(PluginSoundTest, CueTonesPlayTheirPatternAndStop) {
  struct Cue {
    const char* name;
    std::function<QCoro::Task<>()> start;
    double frequency;
    int bursts;     // within the recording
    int burstMs;
    int recordMs;
  };
  const std::vector<Cue> cues = {
      {"error", [] { return KestrelioKit::playErrorTone(); }, 620, 3, 250, 2200},
      {"call waiting", [] { return KestrelioKit::playCallWaitingTone(); }, 440, 1, 300, 1200},
      {"reconnection ping", [] { return KestrelioKit::startReconnectionPing(); }, 880, 2, 150, 3000},
  };
  for (const auto& c : cues) {
    SCOPED_TRACE(c.name);
    const auto s = record(QStringLiteral("kit_speakers"), c.recordMs, [&] { kqtest::run(c.start()); });
    const auto rs = kqtest::runs(kqtest::envelope(s, c.frequency), 0.04);
    int bursts = 0;
    for (const auto& r : rs)
      if (r.on) {
        ++bursts;
        EXPECT_NEAR(r.ms, c.burstMs, 50) << kqtest::describe(rs);
      }
    EXPECT_EQ(bursts, c.bursts) << kqtest::describe(rs);
  }
  // The ping goes on until stopped.
  kqtest::run(KestrelioKit::stopReconnectionPing());
  const auto after = record(QStringLiteral("kit_speakers"), 2300, [] {});
  EXPECT_LT(kqtest::rms(after), 0.003);
}

TEST_F(PluginSoundTest, KeypadToneSoundsWhileTheKeyIsHeldAndEndsOnRelease) {
  MonitorRecorder rec(QStringLiteral("kit_speakers"));
  ASSERT_TRUE(rec.waitRunning());
  const size_t from = rec.size();
  kqtest::run(KestrelioKit::startDTMFTone(QStringLiteral("5")));
  hold(600);
  kqtest::run(KestrelioKit::stopDTMFTone());
  hold(600);
  const auto s = rec.samples(from);
  const auto on = onStretch(s, 770);
  ASSERT_FALSE(on.empty());
  EXPECT_GT(level(on, 770), 0.08);
  EXPECT_GT(level(on, 1336), 0.08);
  for (double other : {697.0, 852.0, 1209.0, 1477.0}) EXPECT_LT(level(on, other), 0.02) << other;
  const auto rs = kqtest::runs(kqtest::envelope(s, 1336), 0.04);
  ASSERT_EQ(rs.size(), 2u) << kqtest::describe(rs);  // on, then off to the end
  EXPECT_NEAR(rs[0].ms, 600, 120) << kqtest::describe(rs);
  EXPECT_GE(rs[1].ms, 400) << kqtest::describe(rs);

  // A key that is no keypad key is refused and plays nothing.
  EXPECT_THROW(kqtest::run(KestrelioKit::channels().methods().invokeMethod(QStringLiteral("startDTMFTone"),
                                                                            Json{{"digit", "x"}})),
               PlatformError);
  EXPECT_FALSE(plugin_->isDtmfPlaying());
}

TEST_F(PluginSoundTest, SoundsPlayOnTheChosenOutputs) {
  const Json answer = kqtest::run(KestrelioKit::setDTMFOutputDevice(kHeadset));
  EXPECT_EQ(answer, (Json{{"success", true}, {"deviceName", kHeadset.toStdString()}, {"isBluetooth", false}}));
  kqtest::run(KestrelioKit::setRingAudioOutput(kHeadset));

  MonitorRecorder speakers(QStringLiteral("kit_speakers"));
  const auto heard = record(QStringLiteral("kit_headset"), 800, [] {
    kqtest::run(KestrelioKit::startDTMFTone(QStringLiteral("9")));
    kqtest::run(KestrelioKit::startRing(RingLocale::US));
  });
  kqtest::run(KestrelioKit::stopDTMFTone());
  kqtest::run(KestrelioKit::stopRing());
  const auto onSpeakers = speakers.samples();
  EXPECT_GT(level(onStretch(heard, 852), 852), 0.05);   // "9": 852 + 1477 Hz
  EXPECT_GT(level(onStretch(heard, 440), 440), 0.05);   // ringback
  EXPECT_LT(kqtest::rms(onSpeakers), 0.003);

  // An output that is not there is refused, and the choice stays.
  EXPECT_THROW(kqtest::run(KestrelioKit::setRingAudioOutput(QStringLiteral("Nowhere"))), PlatformError);
  EXPECT_THROW(kqtest::run(KestrelioKit::setDTMFOutputDevice(QStringLiteral("Nowhere"))), PlatformError);
  EXPECT_EQ(plugin_->ringOutput(), kHeadset);
  EXPECT_EQ(plugin_->dtmfOutput(), kHeadset);
}

// A WAV file of a steady tone, shorter than the time it is listened to.
QString writeToneFile(const QString& path, double frequency, int ms) {
  const int n = MonitorRecorder::kRate * ms / 1000;
  QByteArray data;
  data.reserve(n * 2);
  for (int i = 0; i < n; ++i) {
    const qint16 v = qint16(std::lround(0.4 * 32767 * std::sin(2 * M_PI * frequency * i / MonitorRecorder::kRate)));
    data.append(reinterpret_cast<const char*>(&v), 2);
  }
  auto le32 = [](quint32 v) { QByteArray b(4, 0); qToLittleEndian(v, b.data()); return b; };
  auto le16 = [](quint16 v) { QByteArray b(2, 0); qToLittleEndian(v, b.data()); return b; };
  QByteArray wav = "RIFF" + le32(36 + data.size()) + "WAVEfmt " + le32(16) + le16(1) + le16(1) +
                   le32(MonitorRecorder::kRate) + le32(MonitorRecorder::kRate * 2) + le16(2) + le16(16) + "data" +
                   le32(data.size()) + data;
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return {};
  f.write(wav);
  return path;
}

TEST_F(PluginSoundTest, PlayMp3LoopsOnTheRingOutputUntilStopMp3) {
  // A packaged sound, named as the ringtone fallback names them ("audio/…").
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("assets/audio")));
  ASSERT_FALSE(writeToneFile(dir.filePath(QStringLiteral("assets/audio/kit_ring.wav")), 660, 400).isEmpty());
  resources::AssetResolver::setRoot(dir.path());
  struct RestoreRoot {
    ~RestoreRoot() { resources::AssetResolver::setRoot({}); }
  } restore;
  const QString file = QStringLiteral("audio/kit_ring.wav");
  kqtest::run(KestrelioKit::setRingAudioOutput(kHeadset));

  MonitorRecorder rec(QStringLiteral("kit_headset"));
  ASSERT_TRUE(rec.waitRunning());
  const size_t from = rec.size();
  EXPECT_EQ(kqtest::run(KestrelioKit::playMp3(file)), std::optional<QString>(QStringLiteral("playing")));
  hold(2000);
  const auto playing = rec.samples(from);
  // Still sounding well after the 400 ms file would have ended once.
  const size_t lastSecond = playing.size() > size_t(MonitorRecorder::kRate) ? playing.size() - MonitorRecorder::kRate : 0;
  EXPECT_GT(level(std::vector<float>(playing.begin() + long(lastSecond), playing.end()), 660), 0.1);

  kqtest::run(KestrelioKit::stopMp3());
  hold(400);
  const size_t afterStop = rec.size();
  hold(800);
  EXPECT_LT(kqtest::rms(rec.samples(afterStop)), 0.003);

  // A file that is not there, or one outside the application's own folders, answers
  // with a platform error, which the bridge turns into null.
  EXPECT_EQ(kqtest::run(KestrelioKit::playMp3(dir.filePath(QStringLiteral("missing.mp3")))), std::nullopt);
  EXPECT_EQ(kqtest::run(KestrelioKit::playMp3(dir.filePath(QStringLiteral("assets/audio/kit_ring.wav")))), std::nullopt);
  EXPECT_FALSE(plugin_->isMp3Playing());
}

}  // namespace

namespace {

TEST_F(PluginSoundTest, TheMicrophoneCheckNeedsAnInputThatIsNotAMonitor) {
  // Only the sinks' monitors are there so far.
  EXPECT_FALSE(kqtest::run(KestrelioKit::verifyMicrophoneAfterWebRTC()));
  ASSERT_GE(pulse_.addSineSource(QStringLiteral("kit_mic"), QStringLiteral("Microphone (Kit Test)"), 440), 0);
  EXPECT_TRUE(kqtest::run(KestrelioKit::verifyMicrophoneAfterWebRTC()));
}

}  // namespace
