// Call set-up and running cost of the WebRTC audio engine: two peer connections in
// this process on 127.0.0.1, tone microphones, discarded playback.
//
// BM_CallSetUp: ten calls; for each step the time from create-offer on, median and
// worst (counters <step>_ms_median and <step>_ms_worst, and a table on stderr):
//   offer_created    the offerer's create-offer returned
//   gathered         the offerer's ICE gathering completed (its description is whole)
//   answered         the offerer has set the answer (the signalling is over)
//   ice_connected    the answerer's ICE is connected
//   dtls_connected   the answerer's connection is connected (ICE and DTLS done)
//   first_audio      the answerer decoded its first audio
// BM_CallSetUpThroughRtpengine: the same steps for our engine calling a plain RTP
// endpoint through rtpengine (which answers for it with ICE and DTLS), stamped on our
// side: "answered" includes rtpengine's offer and answer, first_audio is ours.
// BM_RunningCallCpu: process CPU time per wall second of a running call; both ends
// are in this process and do the same work, so one end costs half (cpu_ms_per_s_per_end).
// processing:1 captures as a call does by default, through echo cancellation, noise
// suppression and gain control; processing:0 without them. noise:0 speaks tones, which
// Opus codes in its cheap CELT-only mode; noise:1 pink noise, which it codes as it codes
// speech (hybrid SILK and CELT, about four times the encoding work): closer to a call.
// BM_RunningCallCpuThroughRtpengine: the same for our engine in a call through
// rtpengine; the plain endpoint's threads (and rtpengine, another process) are left
// out, so the figure is our one end.
// Each CPU benchmark also prints one line on stderr; the machine's load average goes
// with it, as other work on the machine inflates every figure.

#include "platform/webrtc/gst/gst_engine.h"
#include "cpu_meter.h"
#include "loop_wait.h"
#include "gathering_done.h"
#include "plain_rtp_endpoint.h"
#include "rtpengine_control.h"
#include "tone_source.h"

#include "core/coro/lifetime.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

using namespace webrtc;

namespace {

using kqtest::GatheringDone;

// Polls finer than the tests do; the steps themselves are stamped by the signals.
bool spinUntil(const std::function<bool()>& done, int timeoutMs) {
  return kqtest::spinUntil(done, timeoutMs, 5, std::chrono::microseconds(200));
}

const char* const kSteps[] = {"offer_created", "gathered", "answered", "ice_connected", "dtls_connected", "first_audio"};

struct Call {
  gst::GstWebRtcEngine engineA{kqtest::toneEngineOptions()};
  gst::GstWebRtcEngine engineB{kqtest::toneEngineOptions()};
  std::unique_ptr<PeerConnection> a = engineA.createPeerConnection({});
  std::unique_ptr<PeerConnection> b = engineB.createPeerConnection({});
  bool failed = false;
  QElapsedTimer clock;
  std::map<std::string, double> at;  // step -> ms since create-offer
  // Echo cancellation, noise suppression and gain control, as a call captures by default.
  bool processing = false;
  // Both microphones give pink noise rather than tones.
  bool noise = false;

  explicit Call(bool processing = false, bool noise = false) : processing(processing), noise(noise) {
    QObject::connect(b.get(), &PeerConnection::remoteAudioStarted, [this] { stamp("first_audio"); });
    QObject::connect(b.get(), &PeerConnection::iceConnectionStateChanged, [this](IceConnectionState s) {
      if (s == IceConnectionState::Connected || s == IceConnectionState::Completed) stamp("ice_connected");
    });
    QObject::connect(b.get(), &PeerConnection::connectionStateChanged, [this](PeerConnectionState s) {
      if (s == PeerConnectionState::Connected) stamp("dtls_connected");
    });
  }
  void stamp(const char* step) {
    if (clock.isValid() && !at.count(step)) at[step] = double(clock.nsecsElapsed()) / 1e6;
  }
  bool done() const { return at.count("first_audio") && at.count("dtls_connected") && at.count("answered"); }

  QCoro::Task<> negotiate() {
    try {
      const AudioConstraints ca{noise ? QStringLiteral("noise") : QStringLiteral("tone:440"), processing, processing,
                                processing};
      const AudioConstraints cb{noise ? QStringLiteral("noise") : QStringLiteral("tone:660"), processing, processing,
                                processing};
      auto sa = co_await engineA.mediaDevices().getUserMedia(ca);
      auto sb = co_await engineB.mediaDevices().getUserMedia(cb);
      a->addTrack(sa.tracks.first(), {});
      b->addTrack(sb.tracks.first(), {});
      const OfferOptions none;
      clock.start();
      const auto offer = co_await a->createOffer(none);
      stamp("offer_created");
      co_await a->setLocalDescription(offer);
      co_await GatheringDone(*a);
      stamp("gathered");
      const auto full = *a->localDescription();
      co_await b->setRemoteDescription(full);
      const auto answer = co_await b->createAnswer();
      co_await b->setLocalDescription(answer);
      co_await GatheringDone(*b);
      const auto fullAnswer = *b->localDescription();
      co_await a->setRemoteDescription(fullAnswer);
      stamp("answered");
    } catch (const WebRtcError&) {
      failed = true;
    }
  }
};

double median(std::vector<double> v);

// Per step, median and worst, as counters and as a table on stderr.
void report(benchmark::State& state, const char* title, std::map<std::string, std::vector<double>>& steps) {
  std::fprintf(stderr, "%s\n%-16s %10s %10s\n", title, "offer ->", "median ms", "worst ms");
  for (const char* step : kSteps) {
    const auto& v = steps[step];
    const double worst = v.empty() ? 0 : *std::max_element(v.begin(), v.end());
    state.counters[std::string(step) + "_ms_median"] = median(v);
    state.counters[std::string(step) + "_ms_worst"] = worst;
    std::fprintf(stderr, "%-16s %10.1f %10.1f\n", step, median(v), worst);
  }
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

// The calls of an application that has been running for a moment: its engine was
// made at start-up and has prepared the media.
void startUp() {
  static auto* engine = new gst::GstWebRtcEngine(kqtest::toneEngineOptions());
  (void)engine;
  spinUntil([] { return gst::GstWebRtcEngine::mediaReady(); }, 10000);
}

void BM_CallSetUp(benchmark::State& state) {
  startUp();
  std::map<std::string, std::vector<double>> steps;
  for (auto _ : state) {
    Call call;
    core::spawn(call.negotiate());
    if (!spinUntil([&] { return call.done() || call.failed; }, 10000) || call.failed) {
      for (const auto& [step, ms] : call.at) std::fprintf(stderr, "reached %s at %.1f ms\n", step.c_str(), ms);
      state.SkipWithError("the call did not come up");
      return;
    }
    state.SetIterationTime(call.at["first_audio"] / 1000.0);
    for (const auto& [step, ms] : call.at) steps[step].push_back(ms);
  }
  report(state, "loopback, two engines", steps);
}
BENCHMARK(BM_CallSetUp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Our engine offers; rtpengine turns the offer into plain RTP for the endpoint and
// its answer back into ICE and DTLS-SRTP for us.
struct RtpengineCall {
  explicit RtpengineCall(kqtest::RtpEngine& rtpengine, int serial, bool processing = false)
      : rtpengine(rtpengine), callId(QStringLiteral("kq-bench-%1").arg(serial).toStdString()), processing(processing) {
    QObject::connect(pc.get(), &PeerConnection::remoteAudioStarted, [this] { stamp("first_audio"); });
    QObject::connect(pc.get(), &PeerConnection::iceConnectionStateChanged, [this](IceConnectionState s) {
      if (s == IceConnectionState::Connected || s == IceConnectionState::Completed) stamp("ice_connected");
    });
    QObject::connect(pc.get(), &PeerConnection::connectionStateChanged, [this](PeerConnectionState s) {
      if (s == PeerConnectionState::Connected) stamp("dtls_connected");
    });
  }
  ~RtpengineCall() { rtpengine.command({{"command", "delete"}, {"call-id", callId}, {"from-tag", "engine"}}); }
  void stamp(const char* step) {
    if (clock.isValid() && !at.count(step)) at[step] = double(clock.nsecsElapsed()) / 1e6;
  }
  bool done() const { return at.count("first_audio") && at.count("dtls_connected") && at.count("answered"); }

  QCoro::Task<> negotiate() {
    try {
      const AudioConstraints tone{QStringLiteral("tone:440"), processing, processing, processing};
      auto stream = co_await engine.mediaDevices().getUserMedia(tone);
      pc->addTrack(stream.tracks.first(), {});
      const OfferOptions none;
      clock.start();
      const auto offer = co_await pc->createOffer(none);
      stamp("offer_created");
      co_await pc->setLocalDescription(offer);
      co_await GatheringDone(*pc);
      stamp("gathered");
      auto toPlain = rtpengine.command({{"command", "offer"},
                                        {"call-id", callId},
                                        {"from-tag", "engine"},
                                        {"sdp", pc->localDescription()->sdp.toStdString()},
                                        {"transport-protocol", "RTP/AVP"},
                                        {"ICE", "remove"},
                                        {"DTLS", "off"},
                                        {"rtcp-mux", Json::array({"demux"})}});
      if (!toPlain || toPlain->value("result", "") != "ok" || !plain.start(core::qstr((*toPlain)["sdp"])))
        throw WebRtcError(QStringLiteral("rtpengine refused the offer"));
      auto toEngine = rtpengine.command({{"command", "answer"},
                                         {"call-id", callId},
                                         {"from-tag", "engine"},
                                         {"to-tag", "plain"},
                                         {"sdp", plain.sdp().toStdString()}});
      if (!toEngine || toEngine->value("result", "") != "ok")
        throw WebRtcError(QStringLiteral("rtpengine refused the answer"));
      const SessionDescription answer{SdpType::Answer, core::qstr((*toEngine)["sdp"])};
      co_await pc->setRemoteDescription(answer);
      stamp("answered");
    } catch (const WebRtcError&) {
      failed = true;
    }
  }

  kqtest::RtpEngine& rtpengine;
  std::string callId;
  bool processing = false;
  gst::GstWebRtcEngine engine{kqtest::toneEngineOptions()};
  std::unique_ptr<PeerConnection> pc = engine.createPeerConnection({});
  kqtest::PlainRtpEndpoint plain{kqtest::freeUdpPort()};
  bool failed = false;
  QElapsedTimer clock;
  std::map<std::string, double> at;
};

void BM_CallSetUpThroughRtpengine(benchmark::State& state) {
  startUp();
  kqtest::RtpEngine rtpengine;
  if (!rtpengine.started()) {
    state.SkipWithError("rtpengine did not start");
    return;
  }
  std::map<std::string, std::vector<double>> steps;
  int serial = 0;
  for (auto _ : state) {
    RtpengineCall call(rtpengine, ++serial);
    core::spawn(call.negotiate());
    if (!spinUntil([&] { return call.done() || call.failed; }, 10000) || call.failed) {
      for (const auto& [step, ms] : call.at) std::fprintf(stderr, "reached %s at %.1f ms\n", step.c_str(), ms);
      state.SkipWithError("the call did not come up");
      return;
    }
    state.SetIterationTime(call.at["first_audio"] / 1000.0);
    for (const auto& [step, ms] : call.at) steps[step].push_back(ms);
  }
  report(state, "through rtpengine, our side", steps);
}
BENCHMARK(BM_CallSetUpThroughRtpengine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_RunningCallCpu(benchmark::State& state) {
  Call call(state.range(0) != 0, state.range(1) != 0);
  core::spawn(call.negotiate());
  if (!spinUntil([&] { return call.done() || call.failed; }, 10000) || call.failed) {
    state.SkipWithError("the call did not start");
    return;
  }
  const std::string title = std::string("loopback, two engines, processing ") + (state.range(0) ? "on" : "off") +
                            (state.range(1) ? ", noise" : "");
  kqbench::measureCpu(state, title, {{"per_end", kqbench::cpuSeconds, 2}});
}
BENCHMARK(BM_RunningCallCpu)
    ->ArgNames({"processing", "noise"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_RunningCallCpuThroughRtpengine(benchmark::State& state) {
  startUp();
  kqtest::RtpEngine rtpengine;
  if (!rtpengine.started()) {
    state.SkipWithError("rtpengine did not start");
    return;
  }
  RtpengineCall call(rtpengine, 1000 + int(state.range(0)), state.range(0) != 0);
  core::spawn(call.negotiate());
  if (!spinUntil([&] { return call.done() || call.failed; }, 10000) || call.failed) {
    state.SkipWithError("the call did not start");
    return;
  }
  // The plain endpoint's streaming threads: its receiver, jitter buffer and tone.
  kqbench::ThreadCpu ours(QStringLiteral("self"), [](const QString& name) {
    return name.startsWith(QLatin1String("plain")) || name.startsWith(QLatin1String("rx:"));
  });
  kqbench::measureCpu(state,
                      std::string("through rtpengine, our end, processing ") + (state.range(0) ? "on" : "off"),
                      {{"per_end", std::ref(ours), 1}});
}
BENCHMARK(BM_RunningCallCpuThroughRtpengine)
    ->ArgName("processing")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
