// A WebRTC audio peer in its own process, driven by JSON lines on stdin and
// reporting JSON lines on stdout, so that tests can put two engines (or an engine
// and another implementation) on the two ends of a call and relay SDP text.
//
// Capture devices "tone:<Hz>" are sine generators; playback is analysed instead of
// heard. With --echo-path the microphone also picks up half of what is played, as a
// speaker beside it would, so the echo canceller has something to cancel. Requests carry an "id" that their reply repeats; events carry none.
//
//   {"id":1,"op":"offer","iceRestart":false}  -> {"id":1,"type":"offer","sdp":...}
//   {"id":2,"op":"answer","sdp":...}           -> {"id":2,"type":"answer","sdp":...}
//   {"id":3,"op":"accept","sdp":...}           -> {"id":3,"ok":true}
//   {"id":4,"op":"measure","ms":400}           -> {"id":4,"rms":..,"amplitudes":{"440":..},"samples":n}
//   {"id":5,"op":"mute"|"unmute"}, {"op":"replace","device":"tone:880"}, {"op":"direction","value":"sendonly"},
//   {"op":"volume","value":0.25} (microphone gain), {"op":"playback-volume","value":0.25}
//   {"id":6,"op":"state"}                      -> {"id":6,"ice":"connected",...}
//   events: {"event":"ice","state":..}, {"event":"audio"} (first decoded audio)

#include "../../../support/lsan_suppressions.h"
#include "../../../tools/json_line_peer.h"
#include "platform/webrtc/gst/gst_engine.h"
#include "playback_sink.h"
#include "tone_analysis.h"
#include "tone_source.h"

#include "core/coro/lifetime.h"
#include "core/json.h"
#include "core/time/clock.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cmath>
#include <deque>
#include <mutex>

using namespace webrtc;

namespace {

constexpr double kRate = 48000.0;
const std::vector<double> kFrequencies{440.0, 660.0, 880.0, 1000.0};

// What the far end played, collected while a measurement asks for it.
kqtest::Playback received;

// The microphone of --echo-path: a tone plus the played audio, pushed into an appsrc
// each time playback hands over a buffer. Playback then goes as to a sound card: in time
// (the sink waits for each buffer's moment), and out of the speaker a device buffer
// later, which the sink declares as its latency (as a sound server's sink does); the
// echo reaches the microphone when it comes out.
struct EchoPath {
  std::mutex mutex;
  bool enabled = false;
  GstElement* source = nullptr;  // the newest microphone made
  double frequency = 440.0;
  double phase = 0.0;
  std::deque<float> speaker;  // handed to the device, not out yet
};
EchoPath echoPath;
constexpr double kEchoGain = 0.5;
constexpr int kDeviceBufferMs = 100;

void feedEcho(const float* played, size_t n) {
  std::lock_guard lock(echoPath.mutex);
  if (!echoPath.source) return;
  if (echoPath.speaker.empty()) echoPath.speaker.assign(size_t(kRate) * kDeviceBufferMs / 1000, 0.0f);
  echoPath.speaker.insert(echoPath.speaker.end(), played, played + n);
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, n * sizeof(float), nullptr);
  GstMapInfo map;
  gst_buffer_map(buffer, &map, GST_MAP_WRITE);
  auto* out = reinterpret_cast<float*>(map.data);
  const double step = 2.0 * M_PI * echoPath.frequency / kRate;
  for (size_t i = 0; i < n; ++i) {
    out[i] = float(0.3 * std::sin(echoPath.phase) + kEchoGain * echoPath.speaker.front());
    echoPath.speaker.pop_front();
    echoPath.phase = std::fmod(echoPath.phase + step, 2.0 * M_PI);
  }
  gst_buffer_unmap(buffer, &map);
  gst_app_src_push_buffer(GST_APP_SRC(echoPath.source), buffer);
}

GstElement* makeSource(const QString& deviceId) {
  if (!echoPath.enabled) return kqtest::makeToneSource(deviceId);
  bool ok = false;
  const double frequency = deviceId.startsWith(QLatin1String("tone:")) ? deviceId.mid(5).toDouble(&ok) : 0.0;
  if (!ok) return nullptr;
  GstElement* src = gst_element_factory_make("appsrc", nullptr);
  GstCaps* caps = gst_caps_from_string("audio/x-raw,format=F32LE,rate=48000,channels=1,layout=interleaved");
  g_object_set(src, "caps", caps, "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp", TRUE, nullptr);
  gst_caps_unref(caps);
  std::lock_guard lock(echoPath.mutex);
  if (echoPath.source) gst_object_unref(echoPath.source);
  echoPath.source = GST_ELEMENT(gst_object_ref(src));
  echoPath.frequency = frequency;
  return src;
}

GstElement* makeAnalysisSink(const QString&) {
  GstElement* sink = gst_element_factory_make("appsink", nullptr);
  GstCaps* caps = gst_caps_from_string("audio/x-raw,format=F32LE,rate=48000,channels=1,layout=interleaved");
  g_object_set(sink, "caps", caps, "sync", gboolean(echoPath.enabled), nullptr);
  if (echoPath.enabled) g_object_set(sink, "render-delay", guint64(kDeviceBufferMs) * GST_MSECOND, nullptr);
  gst_caps_unref(caps);
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = [](GstAppSink* appsink, gpointer) -> GstFlowReturn {
    GstSample* sample = gst_app_sink_pull_sample(appsink);
    if (!sample) return GST_FLOW_OK;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      const auto* f = reinterpret_cast<const float*>(map.data);
      {
        std::lock_guard lock(received.mutex);
        if (received.collecting) received.samples.insert(received.samples.end(), f, f + map.size / sizeof(float));
      }
      feedEcho(f, map.size / sizeof(float));
      gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
  };
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, nullptr, nullptr);
  return sink;
}

using kqtest::peer::emit;

class Peer : public QObject {
 public:
  Peer(gst::GstEngineOptions options, QString device, bool echoCancellation)
      : engine_(std::move(options)), device_(std::move(device)), echoCancellation_(echoCancellation) {}

  QCoro::Task<> start() {
    pc_ = engine_.createPeerConnection({});
    connect(pc_.get(), &PeerConnection::iceConnectionStateChanged, this,
            [](IceConnectionState s) { emit({{"event", "ice"}, {"state", toText(s).toStdString()}}); });
    connect(pc_.get(), &PeerConnection::remoteAudioStarted, this, [] { emit({{"event", "audio"}}); });
    connect(pc_.get(), &PeerConnection::iceGatheringStateChanged, this,
            [](IceGatheringState s) { emit({{"event", "gathering"}, {"state", toText(s).toStdString()}}); });
    if (!device_.isEmpty()) {
      auto stream = co_await engine_.mediaDevices().getUserMedia(quietConstraints(device_));
      track_ = stream.tracks.first();
      sender_ = pc_->addTrack(track_, {stream.id});
    }
    emit({{"event", "ready"}});
  }

  QCoro::Task<> handle(Json request) {
    Json reply{{"id", request.value("id", 0)}};
    try {
      const std::string op = request.value("op", "");
      if (op == "offer") {
        OfferOptions o;
        o.iceRestart = request.value("iceRestart", false);
        auto offer = co_await pc_->createOffer(o);
        co_await pc_->setLocalDescription(offer);
        co_await gathered();
        reply["type"] = "offer";
        reply["sdp"] = pc_->localDescription()->sdp.toStdString();
      } else if (op == "answer") {
        // Named rather than braced inside co_await: g++ 12 destroys such temporaries twice.
        const SessionDescription offer{SdpType::Offer, core::qstr(request["sdp"])};
        co_await pc_->setRemoteDescription(offer);
        auto answer = co_await pc_->createAnswer();
        co_await pc_->setLocalDescription(answer);
        co_await gathered();
        reply["type"] = "answer";
        reply["sdp"] = pc_->localDescription()->sdp.toStdString();
      } else if (op == "accept") {
        const SessionDescription answer{SdpType::Answer, core::qstr(request["sdp"])};
        co_await pc_->setRemoteDescription(answer);
        reply["ok"] = true;
      } else if (op == "measure") {
        received.start();
        co_await core::time::sleep(std::chrono::milliseconds(request.value("ms", 400)));
        const std::vector<float> samples = received.stop();
        reply["samples"] = samples.size();
        reply["rms"] = kqtest::rms(samples);
        Json amps = Json::object();
        for (double f : kFrequencies)
          amps[std::to_string(int(f))] = kqtest::goertzelAmplitude(samples, f, kRate);
        reply["amplitudes"] = amps;
      } else if (op == "mute" || op == "unmute") {
        track_->setEnabled(op == "unmute");
        reply["ok"] = true;
      } else if (op == "replace") {
        auto stream = co_await engine_.mediaDevices().getUserMedia(quietConstraints(core::qstr(request["device"])));
        auto old = track_;
        track_ = stream.tracks.first();
        sender_->replaceTrack(track_);
        old->stop();
        reply["ok"] = true;
      } else if (op == "volume") {
        track_->setVolume(request.value("value", 1.0));
        reply["ok"] = true;
      } else if (op == "playback-volume") {
        for (const auto& t : pc_->remoteTracks()) t->setVolume(request.value("value", 1.0));
        reply["ok"] = !pc_->remoteTracks().isEmpty();
      } else if (op == "direction") {
        pc_->setDirection(directionFromText(core::qstr(request["value"])).value_or(Direction::SendRecv));
        reply["ok"] = true;
      } else if (op == "state") {
        reply["ice"] = toText(pc_->iceConnectionState()).toStdString();
        reply["connection"] = toText(pc_->connectionState()).toStdString();
        reply["signaling"] = toText(pc_->signalingState()).toStdString();
        if (auto d = pc_->currentDirection()) reply["direction"] = toText(*d).toStdString();
      } else {
        reply["error"] = "unknown op " + op;
      }
    } catch (const std::exception& e) {
      reply["error"] = e.what();
    }
    emit(reply);
  }

 private:
  AudioConstraints quietConstraints(const QString& device) const {
    // A steady tone is exactly what noise suppression removes: processing is off
    // unless asked for.
    return AudioConstraints{device, echoCancellation_, false, false};
  }

  // The description is complete once gathering is, or after a bounded wait.
  QCoro::Task<> gathered() {
    for (int i = 0; i < 60 && pc_->iceGatheringState() != IceGatheringState::Complete; ++i)
      co_await core::time::sleep(std::chrono::milliseconds(50));
  }

  gst::GstWebRtcEngine engine_;
  QString device_;
  bool echoCancellation_ = false;
  std::unique_ptr<PeerConnection> pc_;
  TrackPtr track_;
  SenderPtr sender_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addOption({"device", "capture device (tone:<Hz>)", "id", "tone:440"});
  parser.addOption({"local-address", "address ICE gathers on (repeatable)", "address"});
  parser.addOption({"echo-cancellation", "capture through the echo canceller"});
  parser.addOption({"echo-path", "the microphone also hears what is played"});
  parser.process(app);
  echoPath.enabled = parser.isSet("echo-path");

  gst::GstEngineOptions options;
  options.makeSource = makeSource;
  options.makeSink = makeAnalysisSink;
  options.localAddresses = parser.values("local-address");
  options.monitorDevices = false;
  Peer peer(options, parser.value("device"), parser.isSet("echo-cancellation"));
  core::spawn(peer.start(), "peer start");

  // Requests overlap (each waits on its own), so each runs as a coroutine of its own.
  return kqtest::peer::serve(
      app, [&](const Json& j) { core::spawn(peer.handle(j), "peer request"); }, [] {}, 0);
}
