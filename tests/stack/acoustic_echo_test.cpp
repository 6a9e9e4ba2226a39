// The echo of the speakers in the microphone, on the program's own call path: the
// program calls an ordinary SIP phone (baresip on the stack) that plays a tone, and the
// private PulseAudio carries what the program plays back into its microphone, as the air
// between a laptop's speakers and its microphone does: a loopback from the speakers'
// monitor into the "room" the microphone hears, 50 ms late and quieter. The near end
// speaks a hopping tone into the same room.
//
// With the program's processing (echo cancellation, noise suppression, gain control on
// every captured frame, the playback as the canceller's reference) the phone gets its own
// tone back at least 20 dB quieter than with the canceller off, and our voice as loud.

#include "call_audio_test.h"
#include "e2e/echo_free_engine.h"
#include "sound_player.h"

#include <algorithm>
#include <cmath>

namespace {

using kqtest::BaresipPhone;
using kqtest::hopLevel;
using kqtest::kCallRate;
using kqtest::kWindow;
using kqtest::waitUntil;

constexpr int kCallSeconds = 20;
// The canceller learns the echo path over the first seconds of a call.
constexpr double kConverged = 6.0;
constexpr double kAtLeast20dB = 10.0;  // amplitude ratios
constexpr double kAtLeast10dB = 3.16;

// The 660 Hz level of each 100 ms window of `s`.
std::vector<double> toneLevels(const std::vector<float>& s, int frequency) {
  std::vector<double> out;
  for (size_t i = 0; i + kWindow <= s.size(); i += kWindow)
    out.push_back(kqtest::goertzelAmplitude(std::vector<float>(s.begin() + long(i), s.begin() + long(i + kWindow)),
                                            frequency, kCallRate));
  return out;
}

// The level of a tone over windows, as its energy adds up: a few loud windows weigh.
double energyLevel(const std::vector<double>& levels) {
  double sum = 0;
  for (double a : levels) sum += a * a;
  return levels.empty() ? 0 : std::sqrt(sum / double(levels.size()));
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

class AcousticEcho : public kqtest::CallAudioTest {
 protected:
  void SetUp() override {
    CallAudioTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_GE(pulse.addNullSink(QStringLiteral("room"), QStringLiteral("Room")), 0);
    // The speakers heard in the room: 50 ms late, 10 dB down.
    const int echo = pulse.pactl({QStringLiteral("load-module"), QStringLiteral("module-loopback"),
                                  QStringLiteral("source=speakers.monitor"), QStringLiteral("sink=room"),
                                  QStringLiteral("latency_msec=50"), QStringLiteral("source_dont_move=true"),
                                  QStringLiteral("sink_dont_move=true")});
    ASSERT_GE(echo, 0) << pulse.log().toStdString();
    QString inputs;
    ASSERT_EQ(pulse.pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")}, &inputs), 0);
    QString loopback;
    for (const QString& block : inputs.split(QStringLiteral("Sink Input #")))
      if (block.contains(QStringLiteral("Owner Module: %1\n").arg(echo))) loopback = block.section(u'\n', 0, 0);
    ASSERT_FALSE(loopback.isEmpty()) << inputs.toStdString();
    ASSERT_EQ(pulse.pactl({QStringLiteral("set-sink-input-volume"), loopback, QStringLiteral("-10dB")}), 0);
    // The near end's voice in the room, for both calls.
    std::vector<int16_t> voice(size_t(kCallRate) * 3 * (kCallSeconds + 10));
    kqtest::HoppingTone tone(kCallRate, 0.2);
    for (auto& s : voice) s = tone.next();
    const QString wav = scratch(QStringLiteral("voice.wav"));
    ASSERT_TRUE(kqtest::writeWav(wav, voice, kCallRate));
    speaking = std::make_unique<kqtest::SoundPlayer>(QStringLiteral("room"), wav);
    ASSERT_TRUE(speaking->started());
    ASSERT_GE(pulse.pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                           QStringLiteral("master=room.monitor"), QStringLiteral("source_name=microphone")}),
              0);
    ASSERT_EQ(pulse.pactl({QStringLiteral("set-default-source"), QStringLiteral("microphone")}), 0);
  }
  void TearDown() override {
    speaking.reset();
    CallAudioTest::TearDown();
  }

  // What the phone decoded of a call of the program with `engine`, from the time the
  // canceller has had to learn to the hang-up.
  std::vector<float> phoneHears(BaresipPhone& far, std::unique_ptr<webrtc::WebRtcEngine> engine) {
    startPhone(std::move(engine));
    if (HasFatalFailure()) return {};
    kqtest::MonitorRecorder speakers(QStringLiteral("speakers"));
    EXPECT_TRUE(speakers.waitRunning());
    const int before = far.ended();
    const auto call = phone->dial(QStringLiteral("102"));
    EXPECT_TRUE(call) << "the call was not answered";
    if (!call) return {};
    const Result r = runCall(call, speakers, kCallSeconds);
    EXPECT_TRUE(kqtest::everyWindow(
        kqtest::span(r.heard, 1, kCallSeconds), kCallSeconds - 3,
        [](const std::vector<float>& w) { return kqtest::goertzelAmplitude(w, 660, kCallRate) > 0.02; },
        [](const std::vector<float>& w) { return "660 Hz " + std::to_string(kqtest::goertzelAmplitude(w, 660, kCallRate)); }))
        << "the speakers must play the phone's tone for it to echo";
    waitUntil([&] { return far.ended() > before; }, 5000);
    phone.reset();
    const std::vector<float> heard = far.heard();
    // The last half second is the hang-up, before which our side sends silence.
    return kqtest::span(heard, kConverged, double(heard.size()) / kCallRate - 0.5);
  }

  webrtc::gst::GstEngineOptions programOptions() const {
    webrtc::gst::GstEngineOptions o;
    o.localAddresses = app::mediaLocalAddresses();
    return o;
  }

  std::unique_ptr<kqtest::SoundPlayer> speaking;
};

TEST_F(AcousticEcho, ThePhoneGetsItsOwnToneBackAtLeast20dBQuieterWithTheCancellerAndOurVoiceAsLoud) {
  BaresipPhone far(baresipOptions(660));
  ASSERT_TRUE(waitUntil([&] { return far.registered(); }, 15000)) << far.output().toStdString();

  const std::vector<float> without = phoneHears(
      far, std::make_unique<kqtest::ConstrainedEngine>(programOptions(), [](webrtc::AudioConstraints& c) {
        c.echoCancellation = false;
      }));
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<float> with = phoneHears(far, app::makeProgramEngine());
  ASSERT_FALSE(HasFatalFailure());

  const std::vector<double> echoWithout = toneLevels(without, 660);
  const std::vector<double> echoWith = toneLevels(with, 660);
  const double levelWithout = energyLevel(echoWithout), levelWith = energyLevel(echoWith);
  std::fprintf(stderr,
               "echo of 660 Hz at the phone: without the canceller %.4f, with it %.4f (%.1f dB lower; loudest 100 ms "
               "%.4f)\n",
               levelWithout, levelWith, 20 * std::log10(levelWithout / std::max(levelWith, 1e-9)),
               percentile(echoWith, 1.0));
  ASSERT_GT(levelWithout, 0.02) << "the room must carry the speakers into the microphone";
  EXPECT_LT(levelWith * kAtLeast20dB, levelWithout) << "the echo is not 20 dB down over the call";
  // Nor does it come back in bursts (a canceller that loses the echo path for a moment).
  EXPECT_LT(percentile(echoWith, 1.0) * kAtLeast10dB, levelWithout) << "the echo came back within 10 dB in some 100 ms";

  // Our voice crosses all along without the canceller; with it, it keeps at least half
  // its level: the canceller takes the echo, not the near end with it (it may duck the
  // voice a moment while the far end talks too, as here it always does).
  EXPECT_TRUE(kqtest::everyWindow(
      without, double(without.size()) / kCallRate - 0.1, [](const std::vector<float>& w) { return hopLevel(w) > 0.02; },
      [](const std::vector<float>& w) { return "voice " + std::to_string(hopLevel(w)); }))
      << "our voice, without the canceller";
  std::vector<double> voiceWithout, voiceWith;
  for (const auto* s : {&without, &with})
    for (size_t i = 0; i + kWindow <= s->size(); i += kWindow)
      (s == &with ? voiceWith : voiceWithout)
          .push_back(hopLevel(std::vector<float>(s->begin() + long(i), s->begin() + long(i + kWindow))));
  std::fprintf(stderr, "our voice at the phone: without the canceller median %.4f, with it %.4f\n",
               percentile(voiceWithout, 0.5), percentile(voiceWith, 0.5));
  EXPECT_GT(percentile(voiceWith, 0.5) * 2, percentile(voiceWithout, 0.5)) << "the canceller took our voice too";
}

}  // namespace
