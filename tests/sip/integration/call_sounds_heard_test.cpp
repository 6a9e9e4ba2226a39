// The call sounds as heard on a private PulseAudio server's null sink, played by
// our desktop plug-in on the call manager's states: ringback once for two 180s
// and gone after 183 or the answer, no error tone for an outgoing failure, one
// error tone for an incoming failure reported twice, the call-waiting tone again
// after 10 s, and the reconnection ping while the network is down during a call.

#include "call_manager_fixture.h"
#include "kestrelio_kit/kestrelio_kit.h"
#include "monitor_recorder.h"
#include "platform/call_kit/desktop_call_kit_plugin.h"
#include "pulse_server.h"
#include "sip/call_connection_manager.h"
#include "sip/call_sound_effect_manager.h"
#include "sip/desktop_inbound_call_manager.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

using namespace std::chrono_literals;
using kqtest::MonitorRecorder;
using sip::CallStateEnum;

sip::CallManagerState st(CallStateEnum s, int code = -1) {
  sip::CallManagerState out{s, std::nullopt};
  if (code >= 0) out.cause = sip::ErrorCause{code, "", ""};
  return out;
}

// The "on" stretches of a tone in a recording.
int bursts(const std::vector<float>& s, double frequency) {
  int n = 0;
  for (const auto& r : kqtest::runs(kqtest::envelope(s, frequency), 0.04))
    if (r.on) ++n;
  return n;
}

class SippCallSoundsHeard : public kqtest::CallManagerFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pulse_.started()) << "PulseAudio did not start: " << pulse_.log().toStdString();
    ASSERT_GE(pulse_.addNullSink(QStringLiteral("cs_speakers"), QStringLiteral("Speakers (Sounds Test)")), 0);
    ASSERT_EQ(pulse_.pactl({QStringLiteral("set-default-sink"), QStringLiteral("cs_speakers")}), 0);
    CallManagerFixture::SetUp();
    plugin_ = std::make_unique<call_kit::DesktopCallKitPlugin>();
    use_ = std::make_unique<kit::ScopedChannels>(*plugin_);
    sounds.systemLocaleName = [] { return QStringLiteral("en_US"); };
    startRegistered();
  }
  void TearDown() override {
    core::spawn(KestrelioKit::stopRing(), "stopRing");
    core::spawn(KestrelioKit::stopReconnectionPing(), "stopReconnectionPing");
    hold(200);
    use_.reset();
    plugin_.reset();
    CallManagerFixture::TearDown();
  }
  // Real time passes; the call control's clock stays (its timers are moved by hand).
  void hold(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  // Runs `act`, then records `ms` more of the sink.
  std::vector<float> record(int ms, const std::function<void()>& act) {
    MonitorRecorder rec(QStringLiteral("cs_speakers"));
    EXPECT_TRUE(rec.waitRunning());
    const size_t from = rec.size();
    act();
    hold(ms);
    return rec.samples(from);
  }

  kqtest::PulseServer pulse_;
  std::unique_ptr<call_kit::DesktopCallKitPlugin> plugin_;
  std::unique_ptr<kit::ScopedChannels> use_;
  sip::CallSoundEffectManager sounds;
};

TEST_F(SippCallSoundsHeard, RingbackStartsOnceAndStopsOn183OrTheAnswer) {
  struct Case {
    const char* name;
    int stopCode;
    CallStateEnum stopState;
  };
  const std::vector<Case> cases = {{"183", 183, CallStateEnum::PROGRESS}, {"200", 200, CallStateEnum::ACCEPTED}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = outgoing(QStringLiteral("21255502%1").arg(n++, 2, 10, QChar('0')));
    ASSERT_TRUE(out);
    // US ringback: 2 s of 440 + 480 Hz, then 4 s off. A second 180 within 4 s must
    // not start it over (which would lengthen the first "on" run).
    const auto ringing = record(2600, [&] {
      sounds.callStateChanged(*out, st(CallStateEnum::PROGRESS, 180));
      hold(1000);
      clock.advance(1000ms);
      sounds.callStateChanged(*out, st(CallStateEnum::PROGRESS, 180));
    });
    const auto rs = kqtest::runs(kqtest::envelope(ringing, 440), 0.04);
    ASSERT_GE(rs.size(), 2u) << kqtest::describe(rs);
    EXPECT_TRUE(rs[0].on);
    EXPECT_NEAR(rs[0].ms, 2000, 120) << kqtest::describe(rs);
    const auto after = record(1500, [&] { sounds.callStateChanged(*out, st(c.stopState, c.stopCode)); });
    EXPECT_LT(kqtest::rms(after), 0.003);
    EXPECT_FALSE(plugin_->isRinging());
    cm->terminateCalls();
    clock.advance(5000ms);
  }
}

// The error tone (480 + 620 Hz, three 250 ms bursts) for an incoming failure,
// once however often it is reported; never for an outgoing one.
TEST_F(SippCallSoundsHeard, ErrorToneOnceForAnIncomingFailureNeverForAnOutgoingOne) {
  const auto out = outgoing();
  ASSERT_TRUE(out);
  const auto outgoingFailure = record(1500, [&] {
    sounds.callStateChanged(*out, st(CallStateEnum::PROGRESS, 180));
    sounds.callStateChanged(*out, st(CallStateEnum::FAILED, 486));
  });
  EXPECT_EQ(bursts(outgoingFailure, 620), 0);
  EXPECT_LT(kqtest::rms(std::vector<float>(outgoingFailure.end() - 24000, outgoingFailure.end())), 0.003);
  cm->terminateCalls();
  clock.advance(5000ms);

  const auto in = incoming("heard-in-1");
  ASSERT_TRUE(in);
  const auto incomingFailure = record(2000, [&] {
    sounds.callStateChanged(*in, st(CallStateEnum::FAILED, 487));
    hold(1700);             // the first tone has played out
    clock.advance(5000ms);  // past the debounce: only the once-per-call mark holds it back
    sounds.callStateChanged(*in, st(CallStateEnum::FAILED, 487));
  });
  EXPECT_EQ(bursts(incomingFailure, 620), 3) << kqtest::describe(kqtest::runs(kqtest::envelope(incomingFailure, 620), 0.04));
}

// A call that comes while another is connected gets the call-waiting tone (one
// 300 ms burst of 440 Hz), again 10 s later, and no more once it is answered.
TEST_F(SippCallSoundsHeard, CallWaitingToneRepeatsUntilAnswered) {
  sip::DesktopInboundCallManager inbound;
  inbound.setCallManager(cm.get());
  inbound.playerFactory = [] { return std::unique_ptr<media::MediaPlayer>(); };  // no ringtone here
  const auto first = incoming("cw-heard-1");
  establish(first, "cw-heard-1");
  const auto second = incoming("cw-heard-2");
  ASSERT_TRUE(second);
  const auto firstTone = record(1200, [&] { inbound.callStateChanged(*second, st(CallStateEnum::CALL_INITIATION)); });
  EXPECT_EQ(bursts(firstTone, 440), 1);
  const auto again = record(1200, [&] { clock.advance(10000ms); });
  EXPECT_EQ(bursts(again, 440), 1);
  const auto answered = record(1200, [&] {
    second->isConfirmed = true;
    inbound.callStateChanged(*second, st(CallStateEnum::ACCEPTED, 200));
    clock.advance(10000ms);
  });
  EXPECT_LT(kqtest::rms(answered), 0.003);
}

// The reconnection ping (880 Hz, 150 ms every 2 s) while the network is down
// during a call; silent again once it is back.
TEST_F(SippCallSoundsHeard, ReconnectionPingWhileTheNetworkIsDown) {
  sip::CallConnectionManager ccm(&net, cm.get());
  ccm.registrationStateChanged({sip::RegistrationStateEnum::REGISTERED, std::nullopt});
  net.setOnline(true);
  const auto call = incoming("ping-heard-1");
  establish(call, "ping-heard-1");
  const auto down = record(3000, [&] { net.setOnline(false); });
  EXPECT_EQ(bursts(down, 880), 2);
  const auto back = record(2500, [&] { net.setOnline(true); });
  EXPECT_LT(kqtest::rms(std::vector<float>(back.begin() + 9600, back.end())), 0.003);
}

}  // namespace
