// From a tone request to its first sample on a null sink's monitor, in a private
// PulseAudio server: the plug-in's "startDTMFTone" and "startRing" through the
// bridge, and raw PulseAudio playback (a new stream, then the same tone written)
// as the floor. Each iteration waits for silence first; the figure is the sample
// distance on the monitor between the request and the tone, so the capture's
// own delay is the same in every row.

#include "kestrelio_kit/kestrelio_kit.h"
#include "monitor_recorder.h"
#include "platform/call_kit/desktop_call_kit_plugin.h"
#include "platform/call_kit/tone_generator.h"
#include "pulse_server.h"

#include <benchmark/benchmark.h>
#include <pulse/simple.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <memory>

namespace {

struct Rig {
  kqtest::PulseServer pulse;
  std::unique_ptr<kqtest::MonitorRecorder> recorder;
  std::unique_ptr<call_kit::DesktopCallKitPlugin> plugin;
  std::unique_ptr<kit::ScopedChannels> use;
  bool ok = false;
  Rig() {
    if (!pulse.started() || pulse.addNullSink(QStringLiteral("bench_out"), QStringLiteral("Bench Output")) < 0 ||
        pulse.pactl({QStringLiteral("set-default-sink"), QStringLiteral("bench_out")}) != 0)
      return;
    recorder = std::make_unique<kqtest::MonitorRecorder>(QStringLiteral("bench_out"));
    plugin = std::make_unique<call_kit::DesktopCallKitPlugin>();
    use = std::make_unique<kit::ScopedChannels>(*plugin);
    ok = recorder->ok() && recorder->waitRunning();
  }
};

Rig& rig() {
  static Rig r;
  return r;
}

void pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(2);
  }
}

// Waits until the last 100 ms on the monitor are quiet.
bool waitSilence() {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 5000) {
    pump(50);
    const auto s = rig().recorder->samples();
    if (s.size() > 4800 && kqtest::rms(std::vector<float>(s.end() - 4800, s.end())) < 0.002) return true;
  }
  return false;
}

// Sample distance from the request to the frequency's first appearance, in ms.
double measure(double frequency, const std::function<void()>& start, const std::function<void()>& stop) {
  auto& r = rig();
  if (!waitSilence()) return -1;
  const size_t from = r.recorder->size();
  start();
  long at = -1;
  QElapsedTimer t;
  t.start();
  while (at < 0 && t.elapsed() < 3000) {
    pump(5);
    at = kqtest::firstToneSample(r.recorder->samples(), frequency, 0.03, from);
  }
  stop();
  return at < 0 ? -1 : double(at - long(from)) * 1000.0 / kqtest::MonitorRecorder::kRate;
}

void report(benchmark::State& state, double ms) {
  if (ms < 0) {
    state.SkipWithError("the tone never reached the monitor");
    return;
  }
  state.SetIterationTime(ms / 1000.0);
}

void BM_StartDTMFTone(benchmark::State& state) {
  if (!rig().ok) return state.SkipWithError("PulseAudio did not start");
  for (auto _ : state)
    report(state, measure(
                      1336, [] { QCoro::waitFor(KestrelioKit::startDTMFTone(QStringLiteral("5"))); },
                      [] { QCoro::waitFor(KestrelioKit::stopDTMFTone()); }));
}

void BM_StartRing(benchmark::State& state) {
  if (!rig().ok) return state.SkipWithError("PulseAudio did not start");
  for (auto _ : state)
    report(state, measure(
                      480, [] { QCoro::waitFor(KestrelioKit::startRing(RingLocale::US)); },
                      [] { QCoro::waitFor(KestrelioKit::stopRing()); }));
}

// The floor: a new PulseAudio stream with 10 ms of target latency, written the
// same tone as "5" directly.
void BM_RawPulseAudioPlayback(benchmark::State& state) {
  if (!rig().ok) return state.SkipWithError("PulseAudio did not start");
  for (auto _ : state) {
    pa_simple* stream = nullptr;
    const double ms = measure(
        1336,
        [&stream] {
          pa_sample_spec spec{PA_SAMPLE_S16LE, uint32_t(call_kit::kToneSampleRate), 1};
          pa_buffer_attr attr{uint32_t(-1), uint32_t(call_kit::kToneSampleRate / 100 * 2), uint32_t(-1), uint32_t(-1),
                              uint32_t(-1)};
          stream = pa_simple_new(nullptr, "kq-bench", PA_STREAM_PLAYBACK, "bench_out", "tone", &spec, nullptr, &attr,
                                 nullptr);
          if (!stream) return;
          call_kit::ToneGenerator g(*call_kit::tones::dtmf(QStringLiteral("5")));
          std::vector<int16_t> block(call_kit::kToneSampleRate / 100);
          for (int i = 0; i < 30; ++i) {  // 300 ms
            g.generate(block.data(), int(block.size()));
            pa_simple_write(stream, block.data(), block.size() * 2, nullptr);
          }
        },
        [&stream] {
          if (stream) pa_simple_free(stream);
          stream = nullptr;
        });
    report(state, ms);
  }
}

BENCHMARK(BM_RawPulseAudioPlayback)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StartDTMFTone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StartRing)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
