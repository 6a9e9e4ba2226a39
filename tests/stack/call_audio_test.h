#pragma once
// What the tests of the program's call audio on the local stack share: a private
// PulseAudio whose default output is a null sink ("speakers", recorded from its monitor),
// the stack, the program's calling side registered as the demo user, a microphone that
// speaks a hopping tone, and the checks made on every 100 ms of a call.

#include "audio_windows.h"
#include "baresip_phone.h"
#include "monitor_recorder.h"
#include "pipe_microphone.h"
#include "program_phone.h"
#include "pulse_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <functional>
#include <thread>
#include <unistd.h>

namespace kqtest {

// The samples of `s` from `from` to `to` seconds (to the end when `to` is past it).
inline std::vector<float> span(const std::vector<float>& s, double from, double to) {
  const size_t a = std::min(s.size(), size_t(from * kCallRate));
  const size_t b = std::min(s.size(), size_t(to * kCallRate));
  return std::vector<float>(s.begin() + long(a), s.begin() + long(std::max(a, b)));
}

class CallAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pulse.started()) << pulse.log().toStdString();
    ASSERT_GE(pulse.addNullSink(QStringLiteral("speakers"), QStringLiteral("Speakers")), 0);
    ASSERT_EQ(pulse.pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")}), 0);
    QString error;
    stack = startStack(25400, &error);
    ASSERT_TRUE(stack) << error.toStdString();
    ASSERT_TRUE(useStackSettings(*stack, &error)) << error.toStdString();
  }
  void TearDown() override {
    phone.reset();
    mic.reset();
  }

  // A folder beside the stack's state, removed with it.
  QString scratch(const QString& name) const { return stack->state() + QStringLiteral("/../") + name; }

  // The default microphone speaks the hopping tone through a fixed-latency source.
  void useHoppingMicrophone() {
    mic = std::make_unique<PipeMicrophone>(pulse, QStringLiteral("fixed_latency_mic"), scratch(QStringLiteral("mic.fifo")));
    ASSERT_TRUE(mic->ok()) << pulse.log().toStdString();
    ASSERT_EQ(pulse.pactl({QStringLiteral("set-default-source"), QStringLiteral("fixed_latency_mic")}), 0);
  }

  // The program's calling side, registered as the demo user; `engine` in place of the
  // program's own when given.
  void startPhone(std::unique_ptr<webrtc::WebRtcEngine> engine = nullptr) {
    phone = std::make_unique<ProgramPhone>(engine ? std::move(engine) : app::makeProgramEngine());
    ASSERT_TRUE(phone->registerDemo(*stack)) << "the demo user did not register";
  }

  // baresip on the stack's second SIP account, its microphone a tone.
  BaresipPhone::Options baresipOptions(int tone = 660) const {
    BaresipPhone::Options o;
    o.folder = scratch(QStringLiteral("baresip"));
    o.stackBase = stack->base();
    o.password = stackSecret(*stack, QStringLiteral("phone_password"));
    o.tone = tone;
    return o;
  }

  struct Result {
    std::vector<float> heard;  // the speakers, from `settle` seconds after the answer to the end
    QStringList iceStates;     // every state ICE reported after the answer
    bool endedByFarEnd = false;
  };

  // Lets an established call run `seconds` and hangs up, unless `farEndHangsUp` ends it
  // (called once, `seconds` in); what the speakers played meanwhile, from `settle`
  // seconds after the answer.
  Result runCall(const std::shared_ptr<sip::Call>& call, MonitorRecorder& speakers, int seconds,
                 const std::function<void()>& farEndHangsUp = {}, double settle = 1.0) {
    Result r;
    webrtc::PeerConnection* pc = call->session->connection();
    QObject context;
    if (pc) {
      r.iceStates << webrtc::toText(pc->iceConnectionState());
      QObject::connect(pc, &webrtc::PeerConnection::iceConnectionStateChanged, &context,
                       [&](webrtc::IceConnectionState s) { r.iceStates << webrtc::toText(s); });
    }
    const size_t answeredAt = speakers.size();
    waitUntil([&] { return call->session->isEnded(); }, seconds * 1000);
    EXPECT_FALSE(call->session->isEnded()) << "the call ended before its time";
    const size_t endAt = speakers.size();
    if (farEndHangsUp) {
      farEndHangsUp();
      r.endedByFarEnd = waitUntil([&] { return call->session->isEnded(); }, 10000);
    } else {
      core::spawn(call->hangup(), "hang-up");
      waitUntil([&] { return call->session->isEnded(); }, 5000);
    }
    const std::vector<float> all = speakers.samples();
    const auto from = answeredAt + size_t(settle * kCallRate);
    if (endAt > from && endAt <= all.size()) r.heard.assign(all.begin() + long(from), all.begin() + long(endAt));
    return r;
  }

  // A call with the phone (which speaks 660 Hz): each end hears the other's tone, and
  // louder than its own, in every window of `s` (which should last `seconds`).
  static ::testing::AssertionResult weHearThePhone(const std::vector<float>& s, double seconds) {
    return everyWindow(s, seconds, [](const std::vector<float>& w) {
      const double theirs = goertzelAmplitude(w, 660, kCallRate);
      return theirs > 0.02 && theirs > 2 * hopLevel(w);
    }, describeTones);
  }
  static ::testing::AssertionResult thePhoneHearsUs(const std::vector<float>& s, double seconds) {
    return everyWindow(s, seconds, [](const std::vector<float>& w) {
      const double ours = hopLevel(w);
      return ours > 0.02 && ours > 2 * goertzelAmplitude(w, 660, kCallRate);
    }, describeTones);
  }
  static std::string describeTones(const std::vector<float>& w) {
    return "rms " + std::to_string(rms(w)) + ", 660 Hz " + std::to_string(goertzelAmplitude(w, 660, kCallRate)) +
           ", ours " + std::to_string(hopLevel(w));
  }
  // What the phone decoded of its latest call: from its first decoded audio to the
  // hang-up, less half a second at each end (a hang-up of ours sends silence a moment
  // before the BYE).
  static std::vector<float> phoneHeard(const BaresipPhone& far) {
    const std::vector<float> all = far.heard();
    return span(all, 0.5, double(all.size()) / kCallRate - 0.5);
  }

  // Once connected, ICE never leaves connected or completed.
  static void expectIceStayedUp(const QStringList& states) {
    const auto up = [](const QString& s) { return s == QLatin1String("connected") || s == QLatin1String("completed"); };
    const auto first = std::find_if(states.begin(), states.end(), up);
    ASSERT_NE(first, states.end()) << "ICE never connected: " << states.join(u' ').toStdString();
    for (auto s = first; s != states.end(); ++s)
      EXPECT_TRUE(up(*s)) << "ICE went " << s->toStdString() << " during the call: " << states.join(u' ').toStdString();
  }

  PulseServer pulse;
  std::unique_ptr<StackRun> stack;
  std::unique_ptr<PipeMicrophone> mic;
  std::unique_ptr<ProgramPhone> phone;
};

}  // namespace kqtest
