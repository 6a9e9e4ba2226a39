// Call set-up and running cost of the WebRTC audio engine: two peer connections in
// this process on 127.0.0.1, tone microphones, discarded playback.
//   offer_to_ice_connected_ms  create-offer until the answerer's ICE is connected
//   offer_to_first_audio_ms    create-offer until the answerer decoded its first audio
//   offer_to_gathered_ms       create-offer until the offerer's ICE gathering completed
//   cpu_ms_per_s               process CPU time per wall second of a running call
//                              (both ends of the call are in this process)

#include "platform/webrtc/gst/gst_engine.h"
#include "loop_wait.h"
#include "tone_source.h"

#include "core/coro/lifetime.h"
#include "core/time/clock.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <ctime>

using namespace webrtc;

namespace {

// Polls finer than the tests do, so that the measured times are not rounded up.
bool spinUntil(const std::function<bool()>& done, int timeoutMs) {
  return kqtest::spinUntil(done, timeoutMs, 5, std::chrono::microseconds(200));
}

double cpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}


QCoro::Task<> gathered(PeerConnection& pc) {
  for (int i = 0; i < 200 && pc.iceGatheringState() != IceGatheringState::Complete; ++i)
    co_await core::time::sleep(std::chrono::milliseconds(5));
}

struct Call {
  gst::GstWebRtcEngine engineA{kqtest::toneEngineOptions()};
  gst::GstWebRtcEngine engineB{kqtest::toneEngineOptions()};
  std::unique_ptr<PeerConnection> a = engineA.createPeerConnection({});
  std::unique_ptr<PeerConnection> b = engineB.createPeerConnection({});
  bool audio = false;
  bool failed = false;
  QElapsedTimer clock;
  double gatheredMs = 0;  // the offerer's gathering, from create-offer

  Call() {
    QObject::connect(b.get(), &PeerConnection::remoteAudioStarted, [this] { audio = true; });
  }
  bool connected() const {
    return b->iceConnectionState() == IceConnectionState::Connected ||
           b->iceConnectionState() == IceConnectionState::Completed;
  }
  QCoro::Task<> negotiate() {
    try {
      const AudioConstraints ca{QStringLiteral("tone:440"), false, false, false};
      const AudioConstraints cb{QStringLiteral("tone:660"), false, false, false};
      auto sa = co_await engineA.mediaDevices().getUserMedia(ca);
      auto sb = co_await engineB.mediaDevices().getUserMedia(cb);
      a->addTrack(sa.tracks.first(), {});
      b->addTrack(sb.tracks.first(), {});
      const OfferOptions none;
      clock.start();
      const auto offer = co_await a->createOffer(none);
      co_await a->setLocalDescription(offer);
      co_await gathered(*a);
      gatheredMs = double(clock.nsecsElapsed()) / 1e6;
      const auto full = *a->localDescription();
      co_await b->setRemoteDescription(full);
      const auto answer = co_await b->createAnswer();
      co_await b->setLocalDescription(answer);
      co_await gathered(*b);
      const auto fullAnswer = *b->localDescription();
      co_await a->setRemoteDescription(fullAnswer);
    } catch (const WebRtcError&) {
      failed = true;
    }
  }
};

void BM_CallSetUp(benchmark::State& state) {
  double iceTotal = 0, audioTotal = 0, gatherTotal = 0;
  int n = 0;
  for (auto _ : state) {
    Call call;
    QElapsedTimer t;
    t.start();
    core::spawn(call.negotiate());
    if (!spinUntil([&] { return call.connected() || call.failed; }, 10000) || call.failed) {
      state.SkipWithError("ICE did not connect");
      return;
    }
    const double ice = double(t.nsecsElapsed()) / 1e6;
    if (!spinUntil([&] { return call.audio; }, 10000)) {
      state.SkipWithError("no audio arrived");
      return;
    }
    const double audio = double(t.nsecsElapsed()) / 1e6;
    state.SetIterationTime(audio / 1000.0);
    iceTotal += ice;
    gatherTotal += call.gatheredMs;
    audioTotal += audio;
    ++n;
  }
  state.counters["offer_to_ice_connected_ms"] = iceTotal / n;
  state.counters["offer_to_first_audio_ms"] = audioTotal / n;
  state.counters["offer_to_gathered_ms"] = gatherTotal / n;
}
BENCHMARK(BM_CallSetUp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_RunningCallCpu(benchmark::State& state) {
  Call call;
  core::spawn(call.negotiate());
  if (!spinUntil([&] { return call.audio; }, 10000)) {
    state.SkipWithError("the call did not start");
    return;
  }
  double cpuTotal = 0, wallTotal = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    const double cpu0 = cpuSeconds();
    // Sleep rather than spin, so that only the media threads are counted.
    QThread::msleep(2000);
    QCoreApplication::processEvents();
    const double cpu = cpuSeconds() - cpu0;
    const double wall = double(t.nsecsElapsed()) / 1e9;
    state.SetIterationTime(wall);
    cpuTotal += cpu;
    wallTotal += wall;
  }
  state.counters["cpu_ms_per_s"] = 1000.0 * cpuTotal / wallTotal;
}
BENCHMARK(BM_RunningCallCpu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

