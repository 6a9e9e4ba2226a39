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
  EXPECT_TRUE(weHearThePhone(r.heard, kCallSeconds - 1)) << "what our speakers played";
  expectIceStayedUp(r.iceStates);
  EXPECT_TRUE(thePhoneHearsUs(phoneHeard(far), kCallSeconds - 2))
      << "what the phone decoded\n" << far.output().right(3000).toStdString();
}

}  // namespace
