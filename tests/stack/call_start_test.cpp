// The first words of a call: from 300 ms after the answer (inbound: the moment we
// answer; outbound: the far end's 200 OK), each end hears the other in every 100 ms,
// whoever calls. The far end
// is an ordinary SIP phone (baresip on the stack, a 660 Hz tone); our microphone says
// 440 Hz.
//
// The microphone is either of two awkward kinds a sound server has: PulseAudio's sine
// source, which hands over its audio in blocks of 2 s, each as it begins; or the monitor
// of a null sink a tone plays into, whose first audio comes only when the sink next
// renders.
//
// What the phone heard is timed by its dump of decoded audio, which grows as it decodes:
// its size is read all through the call.

#include "call_audio_test.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <algorithm>

namespace {

using kqtest::BaresipPhone;
using kqtest::goertzelAmplitude;
using kqtest::kCallRate;
using kqtest::waitUntil;

constexpr double kFrom = 0.3;        // seconds after the answer
constexpr double kCallSeconds = 4.0;  // after the answer
constexpr int kOurTone = 440;
constexpr int kTheirTone = 660;

enum class Mic { SineSource, NullSinkMonitor };

struct StartCase {
  const char* name;
  bool weCall;  // else the phone calls us and we answer
  Mic mic;
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

// When the phone had decoded how much, in milliseconds from the answer.
struct Progress {
  std::vector<std::pair<double, size_t>> points;
  size_t at(double seconds) const {
    size_t n = 0;
    for (const auto& [t, count] : points)
      if (t <= seconds) n = count;
    return n;
  }
};

class CallStart : public kqtest::CallAudioTest, public ::testing::WithParamInterface<StartCase> {
 protected:
  void useMicrophone(Mic mic) {
    if (mic == Mic::SineSource) {
      ASSERT_GE(pulse.pactl({QStringLiteral("load-module"), QStringLiteral("module-sine-source"),
                             QStringLiteral("source_name=sine_mic"), QStringLiteral("frequency=%1").arg(kOurTone)}),
                0);
      ASSERT_EQ(pulse.pactl({QStringLiteral("set-default-source"), QStringLiteral("sine_mic")}), 0);
      return;
    }
    ASSERT_GE(pulse.addNullSink(QStringLiteral("mic_feed"), QStringLiteral("Microphone feed")), 0);
    ASSERT_GE(pulse.pactl({QStringLiteral("load-module"), QStringLiteral("module-sine"), QStringLiteral("sink=mic_feed"),
                           QStringLiteral("frequency=%1").arg(kOurTone)}),
              0);
    ASSERT_EQ(pulse.pactl({QStringLiteral("set-default-source"), QStringLiteral("mic_feed.monitor")}), 0);
  }

  static bool hears(const std::vector<float>& w, int tone, int other) {
    const double level = goertzelAmplitude(w, tone, kCallRate);
    return level > 0.02 && level > 2 * goertzelAmplitude(w, other, kCallRate);
  }
  static std::string describe(const std::vector<float>& w) {
    return "rms " + std::to_string(kqtest::rms(w)) + ", 440 Hz " +
           std::to_string(goertzelAmplitude(w, kOurTone, kCallRate)) + ", 660 Hz " +
           std::to_string(goertzelAmplitude(w, kTheirTone, kCallRate));
  }
};

TEST_P(CallStart, EachEndHearsTheOtherInEveryWindowFrom300msAfterTheAnswer) {
  const StartCase c = GetParam();
  ASSERT_NO_FATAL_FAILURE(useMicrophone(c.mic));
  BaresipPhone far(baresipOptions(kTheirTone));
  ASSERT_TRUE(waitUntil([&] { return far.registered(); }, 15000)) << far.output().toStdString();
  ASSERT_NO_FATAL_FAILURE(startPhone());
  kqtest::MonitorRecorder speakers(QStringLiteral("speakers"));
  ASSERT_TRUE(speakers.waitRunning());

  // The answer: its moment on the clock and in what the speakers recorded.
  QElapsedTimer clock;
  clock.start();
  qint64 answeredMs = -1;
  size_t answeredAt = 0;
  const auto answerNow = [&] {
    answeredMs = clock.elapsed();
    answeredAt = speakers.size();
    // For the figures: the answer's wall-clock time, to read the media relay's log of
    // the first packets against.
    RecordProperty("answered_at_ms", std::to_string(QDateTime::currentMSecsSinceEpoch()));
  };
  std::shared_ptr<sip::Call> call;
  if (c.weCall) {
    core::spawn(phone->manager().call(Json{{"number", "102"}}).then([](bool) {}), "call");
    ASSERT_TRUE(waitUntil(
        [&] {
          call = phone->manager().activeCall();
          return call && call->session && call->session->isEstablished();
        },
        20000))
        << "the phone did not answer\n" << far.output().right(3000).toStdString();
    answerNow();
  } else {
    ASSERT_TRUE(far.command(QStringLiteral("dial"), QStringLiteral("101"))) << far.output().toStdString();
    ASSERT_TRUE(waitUntil(
        [&] {
          call = phone->manager().activeCall();
          return call && call->session && call->direction == sip::CallDirectionEnum::INBOUND;
        },
        20000))
        << "the phone's call did not ring\n" << far.output().right(3000).toStdString();
    answerNow();
    core::spawn(call->answer(phone->manager()._answerOptions()), "answer");
  }

  Progress decoded;
  QElapsedTimer sampled;
  sampled.start();
  waitUntil(
      [&] {
        if (sampled.elapsed() >= 5) {
          sampled.restart();
          decoded.points.emplace_back(double(clock.elapsed() - answeredMs) / 1000, far.decodedSoFar());
        }
        return call->session->isEnded() || clock.elapsed() - answeredMs > qint64(kCallSeconds * 1000);
      },
      int(kCallSeconds * 1000) + 5000);
  ASSERT_FALSE(call->session->isEnded()) << "the call ended before its time\n" << far.output().right(3000).toStdString();
  const std::vector<float> played = speakers.samples(answeredAt);
  core::spawn(call->hangup(), "hang-up");
  waitUntil([&] { return call->session->isEnded(); }, 5000);

  // Ours: the speakers, window by window from 300 ms after the answer.
  EXPECT_TRUE(kqtest::everyWindow(
      kqtest::span(played, kFrom, kCallSeconds), kCallSeconds - kFrom,
      [](const std::vector<float>& w) { return hears(w, kTheirTone, kOurTone); }, describe))
      << "what our speakers played";

  // The phone's: what it decoded during each 100 ms of the clock from 300 ms after the
  // answer; at least 40 ms of audio in each, our tone in it.
  const std::vector<float> heard = far.heard();
  int bad = 0;
  std::string first;
  for (double t = kFrom; t + 0.1 <= kCallSeconds - 0.05; t += 0.1) {
    const size_t a = std::min(decoded.at(t), heard.size());
    const size_t b = std::min(decoded.at(t + 0.1), heard.size());
    const std::vector<float> w(heard.begin() + long(a), heard.begin() + long(b));
    if (w.size() >= size_t(kCallRate / 25) && hears(w, kOurTone, kTheirTone)) continue;
    if (bad++ < 8)
      first += "\n  at " + std::to_string(t) + " s: " + std::to_string(w.size()) + " samples, " + describe(w);
  }
  const auto firstDecoded = std::find_if(decoded.points.begin(), decoded.points.end(),
                                         [](const auto& p) { return p.second > 0; });
  // For the figures: when each end first had the other's audio, in ms after the answer
  // (ours: the first 20 ms of the speakers with the phone's tone in it).
  if (firstDecoded != decoded.points.end()) RecordProperty("phone_first_audio_ms", int(firstDecoded->first * 1000));
  for (size_t i = 0; i + kCallRate / 50 <= played.size(); i += kCallRate / 50)
    if (hears(std::vector<float>(played.begin() + long(i), played.begin() + long(i + kCallRate / 50)), kTheirTone,
              kOurTone)) {
      RecordProperty("our_first_audio_ms", int(i * 1000 / kCallRate));
      break;
    }
  EXPECT_EQ(bad, 0) << bad << " windows of 100 ms in which the phone did not hear us (its first audio "
                    << (firstDecoded == decoded.points.end() ? std::string("never came")
                                                             : "came " + std::to_string(firstDecoded->first) + " s")
                    << " after the answer)" << first << "\n"
                    << far.output().right(2000).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    EitherSide, CallStart,
    ::testing::Values(StartCase{"WeCallWithASineSource", true, Mic::SineSource},
                      StartCase{"TheyCallWithASineSource", false, Mic::SineSource},
                      StartCase{"WeCallWithANullSinkMonitor", true, Mic::NullSinkMonitor},
                      StartCase{"TheyCallWithANullSinkMonitor", false, Mic::NullSinkMonitor}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
