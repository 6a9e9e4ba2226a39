// The ringing of an incoming call as heard on a private PulseAudio server: the
// ring device and volume chosen in the audio settings, the default device with
// the plug-in's fallback when there is no usable choice, and silence once the
// call is answered.

#include "call_manager_fixture.h"
#include "kestrelio_kit/kestrelio_kit.h"
#include "monitor_recorder.h"
#include "platform/call_kit/desktop_call_kit_plugin.h"
#include "pulse_server.h"
#include "sip/desktop_inbound_call_manager.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

using namespace std::chrono_literals;
using kqtest::MonitorRecorder;
using sip::CallStateEnum;

const QString kSpeakers = QStringLiteral("Speakers (Ring Test)");
const QString kHeadset = QStringLiteral("Headset Earphone (Ring Test)");


// The ringtone's bursts are 440 + 480 Hz.
double ringLevel(const std::vector<float>& s) {
  double best = 0;
  for (double v : kqtest::envelope(s, 440)) best = std::max(best, v);
  return best;
}

class SippRingingSound : public kqtest::CallManagerFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pulse_.started()) << "PulseAudio did not start: " << pulse_.log().toStdString();
    ASSERT_GE(pulse_.addNullSink(QStringLiteral("ring_speakers"), kSpeakers), 0);
    ASSERT_GE(pulse_.addNullSink(QStringLiteral("ring_headset"), kHeadset), 0);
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
    qint64 moved = 0;
    while (t.elapsed() < ms) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      const qint64 now = t.elapsed();
      clock.advance(std::chrono::milliseconds(now - moved));
      moved = now;
    }
  }
  void TearDown() override {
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
    MonitorRecorder speakers(QStringLiteral("ring_speakers"));
    MonitorRecorder headset(QStringLiteral("ring_headset"));
    EXPECT_TRUE(speakers.waitRunning());
    EXPECT_TRUE(headset.waitRunning());
    call_ = incoming(callId);
    EXPECT_TRUE(call_);
    if (!call_) return {};
    const size_t fromS = speakers.size(), fromH = headset.size();
    inbound_->callStateChanged(*call_, {CallStateEnum::CALL_INITIATION, std::nullopt});
    clock.advance(200ms);
    hold(ms);
    return {speakers.samples(fromS), headset.samples(fromH)};
  }
  // Answers and records both sinks afterwards.
  std::pair<std::vector<float>, std::vector<float>> answerAndListen(int ms) {
    MonitorRecorder speakers(QStringLiteral("ring_speakers"));
    MonitorRecorder headset(QStringLiteral("ring_headset"));
    EXPECT_TRUE(speakers.waitRunning());
    EXPECT_TRUE(headset.waitRunning());
    inbound_->callStateChanged(*call_, {CallStateEnum::ACCEPTED, sip::ErrorCause{200, "", ""}});
    hold(600);  // what was already on its way out
    const size_t fromS = speakers.size(), fromH = headset.size();
    hold(ms);
    return {speakers.samples(fromS), headset.samples(fromH)};
  }

  kqtest::PulseServer pulse_;
  std::unique_ptr<call_kit::DesktopCallKitPlugin> plugin_;
  std::unique_ptr<kit::ScopedChannels> use_;
  sip::ManualAudioSettingsPreference prefs_;
  std::unique_ptr<sip::DesktopInboundCallManager> inbound_;
  std::shared_ptr<sip::Call> call_;
};

TEST_F(SippRingingSound, RingsOnTheChosenDeviceAtTheChosenVolume) {
  struct Case {
    const char* name;
    QString prefs;
    bool onHeadset;       // else on the speakers
    bool ringDevicePlayer;
    double volume;
  };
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
    prefs_.value = c.prefs;
    const auto [speakers, headset] = ring(QStringLiteral("dev-%1").arg(n++), 2500);
    auto* player = inbound_->playingPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player == inbound_->ringDevicePlayer(), c.ringDevicePlayer);
    EXPECT_DOUBLE_EQ(player->volume(), c.volume);
    const auto& on = c.onHeadset ? headset : speakers;
    const auto& off = c.onHeadset ? speakers : headset;
    EXPECT_GT(ringLevel(on), 0.02) << "not heard on the ring device";
    EXPECT_LT(kqtest::rms(off), 0.003) << "heard on the other device";
    const auto [afterS, afterH] = answerAndListen(1500);
    EXPECT_LT(kqtest::rms(afterS), 0.003);
    EXPECT_LT(kqtest::rms(afterH), 0.003);
    cm->terminateCalls();
    clock.advance(1000ms);
  }
}

TEST_F(SippRingingSound, WithoutAPreferenceTheDefaultDeviceAndTheFallbackRingUntilAnswered) {
  const auto [speakers, headset] = ring(QStringLiteral("nopref-1"), 2500);
  EXPECT_GT(ringLevel(speakers), 0.02);
  EXPECT_LT(kqtest::rms(headset), 0.003);
  ASSERT_NE(inbound_->playingPlayer(), nullptr);
  EXPECT_DOUBLE_EQ(inbound_->playingPlayer()->volume(), 100);
  EXPECT_TRUE(plugin_->isMp3Playing()) << "the plug-in fallback did not start";
  const auto [afterS, afterH] = answerAndListen(1500);
  EXPECT_FALSE(plugin_->isMp3Playing()) << "the fallback outlived the ringing";
  EXPECT_LT(kqtest::rms(afterS), 0.003);
  EXPECT_LT(kqtest::rms(afterH), 0.003);
}

}  // namespace
