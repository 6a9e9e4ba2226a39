// BM_PlayedDelay: the delay at which a call's far end is played, over a call, and its
// gaps, on each sound server a desktop runs. The far end (an engine of this process)
// speaks a steady tone with a burst every 500 ms; the near end is the program's own
// engine and devices, on a private server: PulseAudio (server:0), PipeWire with its
// PulseAudio server (server:1), and PipeWire as its default configuration runs in a
// virtual machine, with a quantum of at least 1024 frames (server:2). parecord records
// the speakers (a null sink's monitor).
//
// Counters: delay_growth_ms (the last burst's delay less the first's), spread_after_1s_ms
// (how far the delay moved from 1 s after the first sound on), silent_10ms_windows (from
// 1 s after the first sound to the last burst); on stderr each burst's delay against the
// first burst's, and the load average.

#include "cpu_meter.h"
#include "pipewire_server.h"
#include "pulse_server.h"
#include "played_call.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int kSeconds = 25;

void BM_PlayedDelay(benchmark::State& state) {
  gst_init(nullptr, nullptr);
  const int server = int(state.range(0));
  static const char* const kNames[] = {"PulseAudio", "PipeWire", "PipeWire in a VM (pulse.min.quantum 1024)"};
  for (auto _ : state) {
    std::unique_ptr<kqtest::PulseServer> pulse;
    std::unique_ptr<kqtest::PipeWireServer> pipewire;
    if (server == 0) {
      pulse = std::make_unique<kqtest::PulseServer>();
      if (!pulse->started()) return state.SkipWithError("PulseAudio did not start");
    } else {
      if (!kqtest::PipeWireServer::installed()) return state.SkipWithError("PipeWire is not installed");
      pipewire = std::make_unique<kqtest::PipeWireServer>(server == 2 ? QStringLiteral("pulse.min.quantum = 1024/48000")
                                                                      : QString());
      if (!pipewire->started()) return state.SkipWithError("PipeWire did not start");
    }
    const double loadBefore = kqbench::loadAverage();
    const kqtest::PlayedCall call = kqtest::playMarkedCall(kSeconds);
    if (!call.error.isEmpty()) return state.SkipWithError(call.error.toStdString().c_str());
    const kqtest::marked::Played played = kqtest::marked::analyse(call.recording);
    if (played.onsets.size() < 2) return state.SkipWithError("the bursts were not heard");
    std::string line;
    for (size_t i = 0; i < played.onsets.size(); ++i) {
      char item[48];
      std::snprintf(item, sizeof item, "%s%.1f:%.0f", i ? " " : "",
                    double(played.onsets[i] - played.firstSound) / kqtest::marked::kRate, played.delayMs[i]);
      line += item;
    }
    const double loadAfter = kqbench::loadAverage();
    std::fprintf(stderr,
                 "%s: delay growth %.0f ms (from 1 s on %.0f ms), spread from 1 s on %.0f ms, %zu silent 10 ms "
                 "windows; load average %.1f-%.1f\n  s:delay_ms %s\n",
                 kNames[server], played.delayMs.back() - played.delayMs.front(), played.growthMs(), played.spreadMs(),
                 played.silentWindows.size(), loadBefore, loadAfter, line.c_str());
    state.counters["delay_growth_ms"] = played.delayMs.back() - played.delayMs.front();
    state.counters["spread_after_1s_ms"] = played.spreadMs();
    state.counters["silent_10ms_windows"] = double(played.silentWindows.size());
    state.counters["load"] = loadAfter;
    state.SetIterationTime(kSeconds);
  }
}
BENCHMARK(BM_PlayedDelay)->ArgName("server")->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
