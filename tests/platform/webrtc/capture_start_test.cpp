// How soon a call's microphone capture hands over audio after it opens, for the kinds
// of microphone a sound server has that deliver in awkward ways: PulseAudio's sine
// source (it hands over each block of 2 s as the block begins) and the monitor of a
// null sink a tone plays into (the sink renders 2 s ahead while nothing asks it for
// less). A call's first words are lost when the capture is late, so from 300 ms after
// the capture opens, the audio of every moment since then must have come, the tone in
// every 100 ms of it.

#include "platform/webrtc/gst/gst_media_devices.h"
#include "pulse_server.h"
#include "tools/loop_wait.h"
#include "tools/tone_analysis.h"

#include <gtest/gtest.h>

#include <QThread>

namespace {

using kqtest::PulseServer;

constexpr int kRate = 48000;
constexpr int kTone = 440;

enum class Mic { SineSource, NullSinkMonitor };

struct MicCase {
  const char* name;
  Mic mic;
};

void PrintTo(const MicCase& c, std::ostream* os) { *os << c.name; }

class CaptureStart : public ::testing::TestWithParam<MicCase> {
 protected:
  void SetUp() override {
    gst_init(nullptr, nullptr);
    ASSERT_TRUE(pulse.started()) << pulse.log().toStdString();
    if (GetParam().mic == Mic::SineSource) {
      ASSERT_GE(pulse.pactl({QStringLiteral("load-module"), QStringLiteral("module-sine-source"),
                             QStringLiteral("source_name=sine_mic"), QStringLiteral("frequency=%1").arg(kTone)}),
                0);
      ASSERT_EQ(pulse.pactl({QStringLiteral("set-default-source"), QStringLiteral("sine_mic")}), 0);
    } else {
      ASSERT_GE(pulse.addNullSink(QStringLiteral("mic_feed"), QStringLiteral("Microphone feed")), 0);
      ASSERT_GE(pulse.pactl({QStringLiteral("load-module"), QStringLiteral("module-sine"), QStringLiteral("sink=mic_feed"),
                             QStringLiteral("frequency=%1").arg(kTone)}),
                0);
      ASSERT_EQ(pulse.pactl({QStringLiteral("set-default-source"), QStringLiteral("mic_feed.monitor")}), 0);
    }
    // Some time into the tone, as when a call starts on a desktop long running.
    QThread::msleep(700);
  }

  PulseServer pulse;
};

TEST_P(CaptureStart, FromThreeHundredMsAfterItOpensTheMicrophonesAudioHasComeForEveryMoment) {
  auto options = std::make_shared<webrtc::gst::GstEngineOptions>();
  options->monitorDevices = false;
  webrtc::gst::GstMediaDevices devices(options);
  GstElement* source = devices.makeSource(QString());
  ASSERT_TRUE(source);
  GstElement* pipeline = gst_pipeline_new(nullptr);
  GError* error = nullptr;
  GstElement* rest = gst_parse_bin_from_description(
      "audioconvert ! audioresample ! audio/x-raw,format=F32LE,rate=48000,channels=1 ! appsink name=out sync=false", TRUE,
      &error);
  ASSERT_TRUE(rest) << (error ? error->message : "");
  gst_bin_add_many(GST_BIN(pipeline), source, rest, nullptr);
  ASSERT_TRUE(gst_element_link(source, rest));
  GstElement* out = gst_bin_get_by_name(GST_BIN(rest), "out");

  // What had come by when, counted from the moment the capture was asked to start.
  std::vector<std::pair<qint64, size_t>> arrivals;
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  const std::vector<float> heard = kqtest::pullSamples(out, 3500, &arrivals);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(out);
  gst_object_unref(pipeline);

  const auto cameBy = [&](qint64 ms) {
    size_t n = 0;
    for (const auto& [at, count] : arrivals)
      if (at <= ms) n = count;
    return n;
  };
  int late = 0;
  std::string first;
  for (qint64 ms = 300; ms <= 3300; ms += 100) {
    const size_t wanted = size_t(ms - 300) * kRate / 1000;
    if (cameBy(ms) >= wanted) continue;
    if (late++ < 6)
      first += "\n  at " + std::to_string(ms) + " ms: " + std::to_string(cameBy(ms) * 1000 / kRate) + " ms of audio";
  }
  EXPECT_EQ(late, 0) << late << " moments from 300 ms by which the audio since then had not come (its first "
                     << (arrivals.empty() ? std::string("never came") : "came at " + std::to_string(arrivals.front().first) + " ms")
                     << ")" << first;
  int quiet = 0;
  const size_t window = kRate / 10;
  for (size_t i = 0; i + window <= std::min(heard.size(), size_t(3 * kRate)); i += window) {
    const std::vector<float> w(heard.begin() + long(i), heard.begin() + long(i + window));
    if (kqtest::goertzelAmplitude(w, kTone, kRate) < 0.02) ++quiet;
  }
  EXPECT_EQ(quiet, 0) << quiet << " windows of 100 ms without the microphone's tone";
  EXPECT_GE(heard.size(), size_t(3 * kRate));
}

INSTANTIATE_TEST_SUITE_P(Microphones, CaptureStart,
                         ::testing::Values(MicCase{"SineSource", Mic::SineSource},
                                           MicCase{"NullSinkMonitor", Mic::NullSinkMonitor}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
