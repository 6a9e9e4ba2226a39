// Calls that last, made as the program makes them: the call manager with the program's
// own media engine (echo canceller, noise suppression and gain control on) on a private
// PulseAudio, registered on the local stack as the demo user. Each call runs a minute;
// from 1 s after the answer to the hang-up, every 100 ms of it must carry audio, and
// ICE must stay connected throughout.
//
// The microphone is an awkward one a sound server may give: a source with a fixed
// latency, of which the server grants fragments of its whole block (200 ms here, where a
// call asks for 20 ms).

#include "call_audio_test.h"

namespace {

using kqtest::BaresipPhone;
using kqtest::CallAudioTest;
using kqtest::hopLevel;
using kqtest::kCallRate;
using kqtest::waitUntil;

constexpr int kCallSeconds = 60;

class LongCall : public CallAudioTest {
 protected:
  void SetUp() override {
    CallAudioTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    useHoppingMicrophone();
  }
};

// The echo extension plays back what it receives: our hopping tone heard in every
// window shows both ways at once.
TEST_F(LongCall, AMinuteWithTheEchoExtensionCarriesTheMicrophoneBothWays) {
  ASSERT_NO_FATAL_FAILURE(startPhone());
  kqtest::MonitorRecorder speakers(QStringLiteral("speakers"));
  ASSERT_TRUE(speakers.waitRunning());
  const auto call = phone->dial(QStringLiteral("600"));
  ASSERT_TRUE(call) << "the call was not answered";
  const Result r = runCall(call, speakers, kCallSeconds);
  EXPECT_TRUE(kqtest::everyWindow(
      r.heard, kCallSeconds - 1, [](const std::vector<float>& w) { return hopLevel(w) > 0.02; },
      [](const std::vector<float>& w) {
        return "rms " + std::to_string(kqtest::rms(w)) + ", tone " + std::to_string(hopLevel(w));
      }));
  expectIceStayedUp(r.iceStates);
}

// An ordinary SIP phone registered on the stack: each end hears the other's tone and not
// its own, in every window.
TEST_F(LongCall, AMinuteWithAPlainSipPhoneCarriesEachEndsToneToTheOther) {
  BaresipPhone far(baresipOptions());
  ASSERT_TRUE(waitUntil([&] { return far.registered(); }, 15000)) << far.output().toStdString();
  ASSERT_NO_FATAL_FAILURE(startPhone());
  kqtest::MonitorRecorder speakers(QStringLiteral("speakers"));
  ASSERT_TRUE(speakers.waitRunning());
  const auto call = phone->dial(QStringLiteral("102"));
  ASSERT_TRUE(call) << "the call was not answered";
  const Result r = runCall(call, speakers, kCallSeconds);
  const auto describe = [](const std::vector<float>& w) {
    return "rms " + std::to_string(kqtest::rms(w)) + ", 660 Hz " +
           std::to_string(kqtest::goertzelAmplitude(w, 660, kCallRate)) + ", ours " + std::to_string(hopLevel(w));
  };
  EXPECT_TRUE(kqtest::everyWindow(
      r.heard, kCallSeconds - 1,
      [](const std::vector<float>& w) {
        const double theirs = kqtest::goertzelAmplitude(w, 660, kCallRate);
        return theirs > 0.02 && theirs > 2 * hopLevel(w);
      },
      describe))
      << "what our speakers played";
  expectIceStayedUp(r.iceStates);
  // The phone's recording starts with its answer: the first second is left out there too.
  waitUntil([] { return false; }, 500);
  EXPECT_TRUE(kqtest::everyWindow(
      kqtest::span(far.heard(), 1, kCallSeconds + 1), kCallSeconds - 1,
      [](const std::vector<float>& w) {
        const double ours = hopLevel(w);
        return ours > 0.02 && ours > 2 * kqtest::goertzelAmplitude(w, 660, kCallRate);
      },
      describe))
      << "what the phone decoded\n" << far.output().right(3000).toStdString();
}

}  // namespace
