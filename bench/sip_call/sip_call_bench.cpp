// A call through the SIP stack against the engine alone.
//
// BM_SipCall: ten calls between two user agents registered on Kamailio over wss
// on 127.0.0.1, tone microphones, the callee answering as soon as the call
// rings. Time from UA::call (capture included) to the first decoded audio at
// each end: caller_first_audio and callee_first_audio, median and worst.
// BM_EngineAlone: the same steps in the same order on two engines without SIP
// (capture, offer, gathering, the far end's capture, answer, gathering, answer
// applied), to the first decoded audio at each end. The session's share is
// the difference of the medians.
// BM_ReofferAfterAnswer: what the 2xx re-offer costs when it runs (after an
// early answer): create-offer and set-local on a connection that is up.
// BM_SdpParseWrite / BM_GstSdpParse: one engine description read and written by
// our SDP module, and read by GStreamer's SDP parser.

#include "kamailio_fixture.h"
#include "loop_wait.h"
#include "gathering_done.h"
#include "tone_source.h"

#include "core/coro/lifetime.h"
#include "platform/webrtc/gst/gst_engine.h"
#include "sip/rtc_session.h"
#include "sip/sdp.h"
#include "sip/transports/sip_ua_web_socket.h"
#include "sip/ua.h"

#include <benchmark/benchmark.h>
#include <gst/sdp/sdp.h>

#include <QElapsedTimer>
#include <QLoggingCategory>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

using kqtest::GatheringDone;

using namespace webrtc;

// Both call benchmarks start work, wait in spinUntil until the wanted stamps or a failure show up,
// and hand the measured time to the library themselves. Handlers and coroutines write stamps in
// milliseconds into a map called at, keyed by step, and the first stamp of a step wins. After a
// successful iteration the map is added to per-step vectors, which report turns into counters and
// a table on stderr. EngineCall does the negotiation without SIP; it also gives the re-offer
// benchmark its connection and the two SDP benchmarks their text.
bool spinUntil(const std::function<bool()>& done, int timeoutMs) {
  return kqtest::spinUntil(done, timeoutMs, 5, std::chrono::microseconds(200));
}

// Works on a copy, so the caller's samples keep their order. An even count averages the two middle
// values (ten samples: indexes 4 and 5), an odd one takes the middle, and no samples give 0.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

// Rows come out in the map's key order, not in the order of time: callee_first_audio stands before
// invite_sent. A step reached in only some calls has fewer samples than the others.
void report(benchmark::State& state, const std::map<std::string, std::vector<double>>& steps, const char* title) {
  std::fprintf(stderr, "%s\n%-20s %10s %10s\n", title, "call ->", "median ms", "worst ms");
  for (const auto& [step, v] : steps) {
    // max_element returns the end iterator for an empty vector, which must not be dereferenced.
    const double worst = v.empty() ? 0 : *std::max_element(v.begin(), v.end());
    state.counters[step + "_ms_median"] = median(v);
    state.counters[step + "_ms_worst"] = worst;
    std::fprintf(stderr, "%-20s %10.1f %10.1f\n", step.c_str(), median(v), worst);
  }
}

// The user agent gets the engine as a raw pointer, so engine is declared first: members are
// destroyed in reverse order and ua goes before the engine it uses.
struct Agent {
  std::unique_ptr<gst::GstWebRtcEngine> engine;
  std::unique_ptr<sip::UA> ua;
  QString tone;
};

std::unique_ptr<Agent> makeAgent(const kqtest::KamailioPeer& peer, const QString& user, const QString& password,
                                 const QString& tone) {
  auto a = std::make_unique<Agent>();
  a->tone = tone;
  a->engine = std::make_unique<gst::GstWebRtcEngine>(kqtest::toneEngineOptions());
  sip::WebSocketSettings settings;
  settings.sslConfiguration = peer.clientSslConfiguration();
  sip::config::Given g;
  g.sockets = sip::SocketList{std::make_shared<sip::SIPUAWebSocket>(peer.wssUrl(), settings)};
  g.uri = "sip:" + user + "@" + peer.domain();
  g.password = password;
  // In seconds, as in SIP. Ten calls at their limits of 15 s, 5 s and 200 ms take about 202 s,
  // well inside one registration.
  g.register_expires = 600;
  g.transport_type = sip::TransportType::WS;
  g.ice_gathering_timeout = 2000;
  a->ua = std::make_unique<sip::UA>(g);
  a->ua->setWebRtcEngine(a->engine.get());
  return a;
}

// The tone name goes in as the device id. Voice processing is off because noise suppression tends
// to treat a steady tone as noise and gain control changes its level.
Json toneConstraints(const QString& tone) {
  return Json{{"audio", Json{{"deviceId", tone.toStdString()},
                             {"echoCancellation", false},
                             {"noiseSuppression", false},
                             {"autoGainControl", false}}},
              {"video", false}};
}

// Server start and registration happen once before the loop, so their cost is in no sample. The
// agents and their engines serve all ten calls.
void BM_SipCall(benchmark::State& state) {
  kqtest::KamailioPeer peer;
  QString error;
  if (!peer.start(&error)) {
    state.SkipWithError(error.toStdString().c_str());
    return;
  }
  auto alice = makeAgent(peer, "alice", "alice-secret", "tone:440");
  auto bob = makeAgent(peer, "bob", "bob-secret", "tone:660");
  alice->ua->start();
  bob->ua->start();
  if (!spinUntil([&] { return alice->ua->isRegistered() && bob->ua->isRegistered(); }, 15000)) {
    state.SkipWithError("not registered");
    return;
  }
  std::map<std::string, std::vector<double>> steps;
  QElapsedTimer clock;
  std::map<std::string, double> at;
  auto stamp = [&](const std::string& step) {
    // Repeated events leave the first time in place; 12,500,000 ns is stored as 12.5.
    if (!at.count(step)) at[step] = double(clock.nsecsElapsed()) / 1e6;
  };
  std::shared_ptr<sip::RTCSession> callee;
  // Registered once for all iterations. The session is kept in callee, outside the handler, so
  // that the loop can later wait for its end.
  bob->ua->on<sip::EventNewRTCSession>([&](const sip::EventNewRTCSession& e) {
    if (e.originator != QLatin1String("remote")) return;
    callee = e.session;
    stamp("callee_ringing");
    // Subscribed before answer is spawned, so the audio handler is attached as soon as the session
    // reports its connection.
    callee->on<sip::EventPeerConnection>([&](const sip::EventPeerConnection&) {
      QObject::connect(callee->connection(), &PeerConnection::remoteAudioStarted, [&] { stamp("callee_first_audio"); });
    });
    sip::AnswerOptions options;
    options.mediaConstraints = toneConstraints(bob->tone);
    core::spawn(callee->answer(options), "answer");
  });
  for (auto _ : state) {
    at.clear();
    // Without this the wait for the end of the call could be met by the previous, already ended
    // session.
    callee.reset();
    sip::CallOptions options;
    options.mediaConstraints = toneConstraints(alice->tone);
    auto events = std::make_shared<sip::EventManager>();
    events->on<sip::EventSending>([&](const sip::EventSending&) { stamp("invite_sent"); });
    events->on<sip::EventCallConfirmed>([&](const sip::EventCallConfirmed&) { stamp("caller_confirmed"); });
    // The handlers travel in the options, so they are in place before call can send anything.
    options.eventHandlers = events;
    clock.start();
    auto caller = alice->ua->call(Json{{"number", "bob"}}, options);
    QObject::connect(caller->connection(), &PeerConnection::remoteAudioStarted, [&] { stamp("caller_first_audio"); });
    // Audio at one end is not enough: each direction has its own stamp and both must be there.
    const bool up = spinUntil([&] { return at.count("caller_first_audio") && at.count("callee_first_audio"); }, 15000);
    if (!up) {
      for (const auto& [step, ms] : at) std::fprintf(stderr, "reached %s at %.1f ms\n", step.c_str(), ms);
      state.SkipWithError("the call did not come up");
      return;
    }
    // The slower end decides: 480 ms and 512.5 ms are reported as 0.5125 s.
    state.SetIterationTime(std::max(at["caller_first_audio"], at["callee_first_audio"]) / 1000.0);
    // Taken before hanging up, so a step that comes after both ends have audio is not recorded.
    for (const auto& [step, ms] : at) steps[step].push_back(ms);
    caller->terminate();
    spinUntil([&] { return callee && callee->isEnded(); }, 5000);
    // The condition is never true, so this is a plain 200 ms pause between calls. Like the wait
    // above, it lies outside the reported time.
    spinUntil([] { return false; }, 200);
  }
  report(state, steps, "SIP call via Kamailio");
  callee.reset();
  alice->ua->stop();
  bob->ua->stop();
  // Gives the agents 300 ms after stop while the server still runs; peer was declared first and is
  // destroyed last.
  spinUntil([] { return false; }, 300);
}
BENCHMARK(BM_SipCall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The engines are declared before the connections, so a and b are destroyed first. run and the
// audio handlers work through this, so the object must stay in place while they can still be
// called.
struct EngineCall {
  gst::GstWebRtcEngine engineA{kqtest::toneEngineOptions()};
  gst::GstWebRtcEngine engineB{kqtest::toneEngineOptions()};
  std::unique_ptr<PeerConnection> a;
  std::unique_ptr<PeerConnection> b;
  bool failed = false;
  // Set once A has applied the answer; it says nothing about audio having arrived.
  bool negotiated = false;
  QElapsedTimer clock;
  std::map<std::string, double> at;
  void stamp(const char* step) {
    if (!at.count(step)) at[step] = double(clock.nsecsElapsed()) / 1e6;
  }
  // Runs strictly in sequence: B starts only when A's offer is complete with its candidates. The
  // clock starts here, so building the two engines is not counted.
  QCoro::Task<> run() {
    try {
      clock.start();
      a = engineA.createPeerConnection({});
      QObject::connect(a.get(), &PeerConnection::remoteAudioStarted, [this] { stamp("caller_first_audio"); });
      const AudioConstraints ca{QStringLiteral("tone:440"), false, false, false};
      auto sa = co_await engineA.mediaDevices().getUserMedia(ca);
      // The track has to be added before createOffer for the offer to describe the audio it sends.
      a->addTrack(sa.tracks.first(), {sa.id});
      const OfferOptions none;
      const auto offer = co_await a->createOffer(none);
      co_await a->setLocalDescription(offer);
      co_await GatheringDone(*a);
      // Read again after gathering, because offer was created before the candidates were known.
      const auto full = *a->localDescription();
      stamp("invite_sent");
      b = engineB.createPeerConnection({});
      QObject::connect(b.get(), &PeerConnection::remoteAudioStarted, [this] { stamp("callee_first_audio"); });
      const AudioConstraints cb{QStringLiteral("tone:660"), false, false, false};
      auto sb = co_await engineB.mediaDevices().getUserMedia(cb);
      b->addTrack(sb.tracks.first(), {sb.id});
      co_await b->setRemoteDescription(full);
      const auto answer = co_await b->createAnswer();
      co_await b->setLocalDescription(answer);
      co_await GatheringDone(*b);
      const auto fullAnswer = *b->localDescription();
      co_await a->setRemoteDescription(fullAnswer);
      stamp("caller_confirmed");
      negotiated = true;
    } catch (const WebRtcError&) {
      // Ends the caller's wait at once instead of letting it run to 15 s.
      failed = true;
    }
  }
};

void BM_EngineAlone(benchmark::State& state) {
  std::map<std::string, std::vector<double>> steps;
  for (auto _ : state) {
    EngineCall call;
    core::spawn(call.run());
    // The wait also ends with true on a failure, hence the second look at failed.
    if (!spinUntil([&] { return (call.at.count("caller_first_audio") && call.at.count("callee_first_audio")) || call.failed; },
                   15000) ||
        call.failed) {
      state.SkipWithError("the call did not come up");
      return;
    }
    state.SetIterationTime(std::max(call.at["caller_first_audio"], call.at["callee_first_audio"]) / 1000.0);
    for (const auto& [step, ms] : call.at) steps[step].push_back(ms);
  }
  report(state, steps, "Engine alone, same steps");
}
BENCHMARK(BM_EngineAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ReofferAfterAnswer(benchmark::State& state) {
  std::vector<double> costs;
  for (auto _ : state) {
    EngineCall call;
    core::spawn(call.run());
    // Waits for the applied answer only, so the re-offer may run before the first audio.
    if (!spinUntil([&] { return call.negotiated || call.failed; }, 15000) || call.failed) {
      state.SkipWithError("the call did not come up");
      return;
    }
    bool done = false;
    QElapsedTimer t;
    // A coroutine lambda reads its captures from the lambda object, so it is kept in a named
    // variable that outlives the wait below.
    auto reoffer = [&]() -> QCoro::Task<> {
      t.start();
      const OfferOptions none;
      const auto offer = co_await call.a->createOffer(none);
      co_await call.a->setLocalDescription(offer);
      // Stops when the local description is set; gathering and the far end are not part of the
      // cost.
      costs.push_back(double(t.nsecsElapsed()) / 1e6);
      done = true;
    };
    core::spawn(reoffer());
    spinUntil([&] { return done; }, 5000);
    state.SetIterationTime(costs.empty() ? 0 : costs.back() / 1000.0);
  }
  state.counters["reoffer_ms_median"] = median(costs);
  std::fprintf(stderr, "2xx re-offer (create-offer + set-local on a live call): median %.2f ms\n", median(costs));
}
BENCHMARK(BM_ReofferAfterAnswer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The first caller pays for a whole negotiation and later ones get the stored text, so both SDP
// benchmarks read the same description. An empty result is not kept and the next call tries again.
QString engineOffer() {
  static QString sdp;
  if (!sdp.isEmpty()) return sdp;
  EngineCall call;
  core::spawn(call.run());
  spinUntil([&] { return call.negotiated || call.failed; }, 15000);
  if (call.a && call.a->localDescription()) sdp = call.a->localDescription()->sdp;
  return sdp;
}

void BM_SdpParseWrite(benchmark::State& state) {
  // Debug lines written on each parse would otherwise be part of the measured time.
  QLoggingCategory::setFilterRules(QStringLiteral("kq.sdp.debug=false"));
  const QString sdp = engineOffer();
  for (auto _ : state) {
    Json record = sip::sdp::parse(sdp);
    benchmark::DoNotOptimize(sip::sdp::write(record));
  }
  state.SetLabel(std::to_string(sdp.size()) + " chars");
}
BENCHMARK(BM_SdpParseWrite)->Unit(benchmark::kMicrosecond);

void BM_GstSdpParse(benchmark::State& state) {
  // Converted to UTF-8 before the loop, so only GStreamer's work is timed, including creating and
  // freeing the message.
  const QByteArray sdp = engineOffer().toUtf8();
  for (auto _ : state) {
    GstSDPMessage* msg = nullptr;
    gst_sdp_message_new(&msg);
    gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(sdp.constData()), guint(sdp.size()), msg);
    benchmark::DoNotOptimize(msg);
    gst_sdp_message_free(msg);
  }
}
BENCHMARK(BM_GstSdpParse)->Unit(benchmark::kMicrosecond);

}  // namespace
