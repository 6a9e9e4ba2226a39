#include "platform/webrtc/gst/gst_peer_connection.h"
#include "platform/webrtc/gst/dtls_certificate.h"

#include "platform/webrtc/gst/audio_codecs.h"
#include "platform/webrtc/gst/capture_feed.h"
#include "platform/webrtc/gst/gst_media_devices.h"
#include "platform/webrtc/gst/opus_decoder_element.h"

#include <gst/sdp/sdp.h>

#include <QCoreApplication>
#include <QDebug>
#include <QRegularExpression>

#include "core/time/clock.h"
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace webrtc::gst {
namespace {

constexpr int kJitterLatencyMs = 60;
constexpr const char* kCaptureCaps = CaptureFeed::kCaptureCaps;
// Silence on the transport after which the path counts as lost: sooner when audio
// should be flowing, later when only RTCP (every 5 s or so) is to be expected.
constexpr int kLivenessCheckMs = 500;
constexpr gint64 kQuietWithAudioMs = 2500;
constexpr gint64 kQuietWithoutAudioMs = 12000;
constexpr gint64 kFailedAfterMs = 30000;

std::atomic<int> generationSerial{0};

// Starting a microphone's pipeline waits on the sound server (pulsesrc connects and
// makes its stream inside the state change: some 70 ms), stopping one less so. Both
// run here, one after the other in the order asked, on a thread of their own: the Qt
// thread must not wait for them while it answers a call, and a capture stopped while
// it is still starting is stopped once its start is over.
class CaptureThread {
 public:
  static CaptureThread& instance() {
    static auto* one = new CaptureThread;  // never ends: captures may be stopped at exit
    return *one;
  }
  void post(std::function<void()> task) {
    {
      std::lock_guard lock(lock_);
      tasks_.push_back(std::move(task));
    }
    wakeUp_.notify_one();
  }
  // Runs `task` after everything posted before it and waits for it.
  void run(std::function<void()> task) {
    std::packaged_task<void()> job(std::move(task));
    std::future<void> done = job.get_future();
    post([&job] { job(); });
    done.wait();
  }

 private:
  CaptureThread() {
    std::thread worker([this] {
      for (;;) {
        std::function<void()> task;
        {
          std::unique_lock lock(lock_);
          wakeUp_.wait(lock, [this] { return !tasks_.empty(); });
          task = std::move(tasks_.front());
          tasks_.pop_front();
        }
        task();
      }
    });
    pthread_setname_np(worker.native_handle(), "capturestart");
    worker.detach();
  }
  std::mutex lock_;
  std::condition_variable wakeUp_;
  std::deque<std::function<void()>> tasks_;
};

IceConnectionState iceFrom(GstWebRTCICEConnectionState s) {
  switch (s) {
    case GST_WEBRTC_ICE_CONNECTION_STATE_NEW: return IceConnectionState::New;
    case GST_WEBRTC_ICE_CONNECTION_STATE_CHECKING: return IceConnectionState::Checking;
    case GST_WEBRTC_ICE_CONNECTION_STATE_CONNECTED: return IceConnectionState::Connected;
    case GST_WEBRTC_ICE_CONNECTION_STATE_COMPLETED: return IceConnectionState::Completed;
    case GST_WEBRTC_ICE_CONNECTION_STATE_FAILED: return IceConnectionState::Failed;
    case GST_WEBRTC_ICE_CONNECTION_STATE_DISCONNECTED: return IceConnectionState::Disconnected;
    case GST_WEBRTC_ICE_CONNECTION_STATE_CLOSED: return IceConnectionState::Closed;
  }
  return IceConnectionState::New;
}

PeerConnectionState connectionFrom(GstWebRTCPeerConnectionState s) {
  switch (s) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_NEW: return PeerConnectionState::New;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING: return PeerConnectionState::Connecting;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED: return PeerConnectionState::Connected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED: return PeerConnectionState::Disconnected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED: return PeerConnectionState::Failed;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED: return PeerConnectionState::Closed;
  }
  return PeerConnectionState::New;
}

IceGatheringState gatheringFrom(GstWebRTCICEGatheringState s) {
  switch (s) {
    case GST_WEBRTC_ICE_GATHERING_STATE_NEW: return IceGatheringState::New;
    case GST_WEBRTC_ICE_GATHERING_STATE_GATHERING: return IceGatheringState::Gathering;
    case GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE: return IceGatheringState::Complete;
  }
  return IceGatheringState::New;
}

void setIfPresent(gpointer e, const char* property, gboolean value) {
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(e), property)) g_object_set(e, property, value, nullptr);
}

// libnice's defaults suit a slow link of the last decade. UPnP port mapping holds
// every gathering for its 200 ms time-out, also when no router answers (browsers
// do no UPnP either); checks paced every 20 ms make the handshake of a desktop
// on a good link last several periods. Ta may go down to 5 ms (RFC 8445, 14.2).
// Once connected, libnice's own pace again: its timer keeps running all call long.
constexpr guint kCheckPacingMs = 5;
constexpr guint kSettledPacingMs = 20;

void setCheckPacing(GstElement* webrtc, guint ms) {
  GstWebRTCICE* ice = nullptr;
  g_object_get(webrtc, "ice-agent", &ice, nullptr);
  if (!ice) return;
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent")) {
    GObject* agent = nullptr;
    g_object_get(ice, "agent", &agent, nullptr);
    if (agent && g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "stun-pacing-timer"))
      g_object_set(agent, "stun-pacing-timer", ms, nullptr);
    if (agent) g_object_unref(agent);
  }
  gst_object_unref(ice);
}

void tuneIceAgent(GstWebRTCICE* ice) {
  if (!g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent")) return;
  GObject* agent = nullptr;
  g_object_get(ice, "agent", &agent, nullptr);
  if (!agent) return;
  setIfPresent(agent, "upnp", FALSE);
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "stun-pacing-timer"))
    g_object_set(agent, "stun-pacing-timer", kCheckPacingMs, nullptr);
  g_object_unref(agent);
}

// Both pipelines of a call run on the system clock. The sound server's clocks advance
// only while it moves audio: the playback's stops when its stream runs dry, and with it
// the jitter buffer and everything else timed by it; the capture's moves in jumps of a
// whole fragment. The devices follow the system clock instead (their skew is corrected).
void useCallClock(GstElement* pipeline) {
  GstClock* clock = gst_system_clock_obtain();
  gst_pipeline_use_clock(GST_PIPELINE(pipeline), clock);
  gst_object_unref(clock);
}

// The echo probe hands the canceller the playback a set delay ahead of each captured
// frame, and takes for that delay the latency upstream of it: the jitter buffer's. It can
// only hand over what has reached it, which is no more than the sink's own buffer ahead
// of playing; so with the jitter buffer's latency counted upstream, a sink buffered for a
// call (less than the jitter buffer holds) leaves the canceller without its reference.
// From the probe on, the far end's audio is timed from the moment it leaves the jitter
// buffer instead (its timestamps later, the latency upstream smaller, by the jitter
// buffer's latency): the sink plays each sample exactly when it did, and the probe's
// delay is only what lies between it and the jitter buffer.
void timeFromJitterBuffer(GstElement* echoProbe) {
  constexpr GstClockTime kShift = kJitterLatencyMs * GST_MSECOND;
  GstPad* pad = gst_element_get_static_pad(echoProbe, "sink");
  gst_pad_set_offset(pad, gint64(kShift));
  gst_pad_add_probe(
      pad, GstPadProbeType(GST_PAD_PROBE_TYPE_QUERY_UPSTREAM | GST_PAD_PROBE_TYPE_PULL),
      [](GstPad*, GstPadProbeInfo* info, gpointer) -> GstPadProbeReturn {
        GstQuery* q = GST_PAD_PROBE_INFO_QUERY(info);
        if (GST_QUERY_TYPE(q) != GST_QUERY_LATENCY) return GST_PAD_PROBE_OK;
        gboolean live = FALSE;
        GstClockTime least = 0, most = GST_CLOCK_TIME_NONE;
        gst_query_parse_latency(q, &live, &least, &most);
        least = least > kShift ? least - kShift : 0;
        if (GST_CLOCK_TIME_IS_VALID(most)) most = most > kShift ? most - kShift : 0;
        gst_query_set_latency(q, live, least, most);
        return GST_PAD_PROBE_OK;
      },
      nullptr, nullptr);
  gst_object_unref(pad);
}

// A sink must not hold the pipeline in preroll: nothing may arrive for a while.
void prepareSink(GstElement* sink) { setIfPresent(sink, "async", FALSE); }

// What the far end's audio takes from the echo probe's timestamps (taken as it leaves the
// jitter buffer, see timeFromJitterBuffer) to the speaker: the 20 ms (one frame) that the
// receiving chain reports up to the sink, and what an audio sink holds besides the piece
// it is writing (its buffer-time less its latency-time; nothing for a sink that does not
// clock its playback). 60 ms for the call's PulseAudio sink, as the pipeline computes it
// once the stream runs.
GstClockTime playbackLatency(GstElement* sink) {
  constexpr GstClockTime kDecodingLatency = 20 * GST_MSECOND;
  GstClockTime held = 0;
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "buffer-time") &&
      g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "latency-time")) {
    gint64 buffer = 0, piece = 0;
    g_object_get(sink, "buffer-time", &buffer, "latency-time", &piece, nullptr);
    if (buffer > piece) held = GstClockTime(buffer - piece) * GST_USECOND;
  }
  return kDecodingLatency + held;
}

// A latency the pipeline asks for (an element's LATENCY message): taken up only where it
// is more than the one set, which the playback has used from its first sample.
void coverReportedLatency(GstElement* pipeline) {
  GstQuery* query = gst_query_new_latency();
  gboolean live = FALSE;
  GstClockTime least = 0, most = GST_CLOCK_TIME_NONE;
  if (gst_element_query(pipeline, query)) gst_query_parse_latency(query, &live, &least, &most);
  gst_query_unref(query);
  const GstClockTime set = gst_pipeline_get_latency(GST_PIPELINE(pipeline));
  if (live && GST_CLOCK_TIME_IS_VALID(set) && least > set) {
    qWarning() << "webrtc: the playback needs" << least / GST_MSECOND << "ms of latency, more than the"
               << set / GST_MSECOND << "ms it started with";
    gst_pipeline_set_latency(GST_PIPELINE(pipeline), least);  // redistributes it
    return;
  }
  gst_bin_recalculate_latency(GST_BIN(pipeline));
}

// "stun:host:port" (the W3C form) to webrtcbin's "stun://host:port".
QString stunUri(const RtcConfiguration& c) {
  for (const auto& server : c.iceServers)
    for (const auto& url : server.urls)
      if (url.startsWith(QLatin1String("stun:"))) {
        QString rest = url.mid(5);
        if (rest.startsWith(QLatin1String("//"))) rest = rest.mid(2);
        return QStringLiteral("stun://") + rest;
      }
  return {};
}

}  // namespace

// Everything that belongs to one webrtcbin: the pipeline around it, the send chain
// into it and the playback chains out of it.
struct GstPeerConnection::Generation {
  struct CallbackData {
    RelayPtr relay;
    Generation* gen;
  };

  int serial = ++generationSerial;
  RelayPtr relay;
  GstElement* pipeline = nullptr;
  GstElement* webrtc = nullptr;
  std::shared_ptr<CaptureFeed> feed;  // fed by the capture pipeline
  // From the feed to webrtcbin: the payloader, and for G.711 what makes its samples.
  // Swapped while the feed's pad is idle, on whichever thread that finds it so.
  std::mutex sendChainLock;
  QList<GstElement*> sendChain;
  AudioCodec sendCodec = AudioCodec::Opus;
  AudioCodec wantedCodec = AudioCodec::Opus;  // the Qt thread's
  std::atomic<int> opusPayloadType{111};
  GstPad* webrtcSink = nullptr;
  GstElement* funnel = nullptr;
  GstElement* playTail = nullptr;  // the element the sink hangs from
  GstElement* sink = nullptr;
  GstElement* capturePipeline = nullptr;
  QString probeName;
  QList<GstElement*> playVolumes;
  QString localUfrag;
  // When the transport last received anything, and whether that was RTP (audio) or
  // RTCP and the like; g_get_monotonic_time.
  std::atomic<gint64> lastInbound{0};
  std::atomic<bool> lastWasRtp{false};
  QList<GstElement*> watchedReceivers;
  // The SSRC our RTP goes out with (0 before the first packet), and the decoders
  // whose output is checked for it.
  std::atomic<guint32> sentSsrc{0};
  QList<GstElement*> watchedDecoders;
  // Our DTLS role ("active" or "passive") once a negotiation on this transport has
  // settled it; later negotiations on the same transport keep it.
  QString dtlsRole;
  // A transport made for an ICE restart takes a certificate of its own before its
  // first description (see dtls_certificate.h).
  bool wantsOwnCertificate = false;

  QList<GstElement*> dtlsElements(const char* factory) {
    QList<GstElement*> found;
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(webrtc));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
      auto* e = GST_ELEMENT(g_value_get_object(&item));
      GstElementFactory* f = gst_element_get_factory(e);
      if (f && g_strcmp0(GST_OBJECT_NAME(f), factory) == 0) found << GST_ELEMENT(gst_object_ref(e));
      g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return found;
  }

  // Gives the transports a fresh certificate once webrtcbin has made them (with its
  // first description); true when done.
  bool takeOwnCertificate() {
    const QList<GstElement*> decoders = dtlsElements("dtlssrtpdec");
    const bool made = !decoders.isEmpty();
    const DtlsCertificate certificate = made ? freshDtlsCertificate() : DtlsCertificate{};
    for (GstElement* decoder : decoders) {
      if (certificate.pem.isEmpty()) break;
      // The decoder makes a connection for the certificate, and takes up the
      // connection's certificate checks when it starts: started again.
      const bool started = GST_STATE(decoder) > GST_STATE_NULL;
      if (started) gst_element_set_state(decoder, GST_STATE_NULL);
      g_object_set(decoder, "pem", certificate.pem.constData(), nullptr);
      if (started) gst_element_sync_state_with_parent(decoder);
    }
    for (GstElement* e : decoders) gst_object_unref(e);
    if (!made) return false;
    if (certificate.pem.isEmpty()) qWarning() << "webrtc: no certificate could be made for the new transport";
    // webrtcbin reads the key into the fingerprint of a certificate given to it: ours is named here.
    ownFingerprint = certificate.fingerprint;
    wantsOwnCertificate = false;
    return true;
  }
  QString ownFingerprint;

  QString withOwnFingerprint(QString text) const {
    if (ownFingerprint.isEmpty()) return text;
    static const QRegularExpression line(QStringLiteral("^a=fingerprint:\\S+ [0-9A-Fa-f:]+\\r?$"),
                                         QRegularExpression::MultilineOption);
    QString replacement = QStringLiteral("a=fingerprint:sha-256 ") + ownFingerprint;
    if (text.contains(QLatin1String("\r\n"))) replacement += QLatin1Char('\r');
    text.replace(line, replacement);
    return text;
  }

  ~Generation() {
    relay->detach();
    // The capture hands its buffers to the feed, which goes below: stopped first.
    if (GstElement* line = std::exchange(capturePipeline, nullptr))
      CaptureThread::instance().run([line] { stopCapture(line); });
    if (pipeline) {
      GstBus* bus = gst_element_get_bus(pipeline);
      gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
      gst_object_unref(bus);
      gst_element_set_state(pipeline, GST_STATE_NULL);
      feed.reset();
      gst_object_unref(pipeline);
    }
    if (webrtcSink) gst_object_unref(webrtcSink);
  }

  // Puts a chain for `codec` between the feed and webrtcbin in place of the one there;
  // the feed must not be pushing. False (the old chain kept) when one cannot be made.
  bool useSendChain(AudioCodec codec) {
    std::lock_guard lock(sendChainLock);
    QList<GstElement*> chain = makeSendChain(codec, opusPayloadType.load());
    if (chain.isEmpty()) return false;
    for (GstElement* e : std::as_const(sendChain)) {
      gst_object_ref(e);
      gst_bin_remove(GST_BIN(pipeline), e);  // unlinks it
      gst_element_set_state(e, GST_STATE_NULL);
      gst_object_unref(e);
    }
    sendChain = chain;
    sendCodec = codec;
    for (GstElement* e : chain) gst_bin_add(GST_BIN(pipeline), e);
    bool linked = feed->linkTo(chain.first());
    for (qsizetype i = 1; i < chain.size(); ++i) linked = linked && gst_element_link(chain[i - 1], chain[i]);
    GstPad* out = gst_element_get_static_pad(chain.last(), "src");
    watchSent(out);
    linked = linked && gst_pad_link(out, webrtcSink) == GST_PAD_LINK_OK;
    gst_object_unref(out);
    for (GstElement* e : chain) gst_element_sync_state_with_parent(e);
    return linked;
  }

  // Asks for the chain of `codec` (see useSendChain) as soon as the feed is idle:
  // at once before the transport is up, between two frames after.
  void switchSendChain(AudioCodec codec) {
    if (codec == wantedCodec) return;
    wantedCodec = codec;
    GstPad* feedPad = nullptr;
    {
      std::lock_guard lock(sendChainLock);
      GstPad* in = gst_element_get_static_pad(sendChain.first(), "sink");
      feedPad = gst_pad_get_peer(in);
      gst_object_unref(in);
    }
    if (!feedPad) {
      if (!useSendChain(codec)) qWarning() << "webrtc: cannot send" << encodingName(codec);
      return;
    }
    struct Switch {
      Generation* gen;
      AudioCodec codec;
    };
    gst_pad_add_probe(
        feedPad, GST_PAD_PROBE_TYPE_IDLE,
        [](GstPad*, GstPadProbeInfo*, gpointer data) -> GstPadProbeReturn {
          auto* s = static_cast<Switch*>(data);
          if (!s->gen->useSendChain(s->codec)) qWarning() << "webrtc: cannot send" << encodingName(s->codec);
          return GST_PAD_PROBE_REMOVE;
        },
        new Switch{this, codec}, [](gpointer data) { delete static_cast<Switch*>(data); });
    gst_object_unref(feedPad);
  }

  void setOpusPayloadType(int pt) {
    opusPayloadType.store(pt);
    std::lock_guard lock(sendChainLock);
    if (sendCodec == AudioCodec::Opus && !sendChain.isEmpty()) g_object_set(sendChain.last(), "pt", guint(pt), nullptr);
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_object_get(webrtcSink, "transceiver", &transceiver, nullptr);
    if (!transceiver) return;
    GstCaps* caps = offeredRtpCaps(pt);
    g_object_set(transceiver, "codec-preferences", caps, nullptr);
    gst_caps_unref(caps);
    gst_object_unref(transceiver);
  }

  // The RTP leaving the chain: its SSRC is noted. webrtcbin asks what the chain can
  // send when it writes an offer or answer: every codec we carry, whichever is
  // being sent now (once RTP flows it goes by what was sent instead).
  void watchSent(GstPad* out) {
    gst_pad_add_probe(
        out, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo* info, gpointer data) -> GstPadProbeReturn {
          guint8 head[12];
          if (gst_buffer_extract(GST_PAD_PROBE_INFO_BUFFER(info), 0, head, 12) == 12)
            static_cast<Generation*>(data)->sentSsrc.store(GST_READ_UINT32_BE(head + 8));
          return GST_PAD_PROBE_OK;
        },
        this, nullptr);
    gst_pad_add_probe(
        out, GST_PAD_PROBE_TYPE_QUERY_UPSTREAM,
        [](GstPad*, GstPadProbeInfo* info, gpointer data) -> GstPadProbeReturn {
          GstQuery* q = GST_PAD_PROBE_INFO_QUERY(info);
          if (GST_QUERY_TYPE(q) != GST_QUERY_CAPS) return GST_PAD_PROBE_OK;
          answerCapsQuery(q, offeredRtpCaps(static_cast<Generation*>(data)->opusPayloadType.load()));
          return GST_PAD_PROBE_HANDLED;
        },
        this, nullptr);
  }

  static void stopCapture(GstElement* captureLine) {
    if (!captureLine) return;
    gst_element_set_state(captureLine, GST_STATE_NULL);
    gst_object_unref(captureLine);
  }

  template <typename Handler>
  void connect(gpointer instance, const char* signal, Handler handler) {
    g_signal_connect_data(
        instance, signal, G_CALLBACK(handler), new CallbackData{relay, this},
        [](gpointer data, GClosure*) { delete static_cast<CallbackData*>(data); }, GConnectFlags(0));
  }
};

class GstPeerConnection::Sender final : public RtpSender {
 public:
  Sender(GstPeerConnection* owner, TrackPtr track) : owner_(owner), track_(std::move(track)) {}
  TrackPtr track() const override { return track_; }
  void replaceTrack(TrackPtr track) override {
    if (!owner_) throw WebRtcError(QStringLiteral("The peer connection is gone"));
    if (owner_->closed_) throw WebRtcError(QStringLiteral("The peer connection is closed"));
    if (track && track->isRemote()) throw WebRtcError(QStringLiteral("Only a local audio track can be sent"));
    track_ = std::move(track);
    owner_->watchSenderTrack();
    owner_->attachSource();
  }
  QPointer<GstPeerConnection> owner_;
  TrackPtr track_;
};

GstPeerConnection::GstPeerConnection(RtcConfiguration configuration, std::shared_ptr<const GstEngineOptions> options,
                                     GstMediaDevices* devices)
    : configuration_(std::move(configuration)), options_(std::move(options)), devices_(devices) {
  ensureInitialised();
  gen_ = buildGeneration();
  livenessTimer_ = core::time::repeating(std::chrono::milliseconds(kLivenessCheckMs), this, [this] { checkLiveness(); });
  if (devices_) {
    connect(devices_, &MediaDevices::audioInputChanged, this, [this] {
      if (sender_ && sender_->track_ && (sender_->track_->constraints().deviceId.isEmpty() ||
                                         sender_->track_->constraints().deviceId == QLatin1String("default")))
        attachSource();
    });
    connect(devices_, &MediaDevices::audioOutputChanged, this, [this](const QString& id) {
      if (!gen_ || !gen_->sink) return;
      // PulseAudio moves a playing stream to another sink by itself.
      GstElementFactory* factory = gst_element_get_factory(gen_->sink);
      if (factory && g_strcmp0(GST_OBJECT_NAME(factory), "pulsesink") == 0) {
        g_object_set(gen_->sink, "device", id.isEmpty() ? nullptr : id.toUtf8().constData(), nullptr);
        return;
      }
      // Other sinks (tests, benchmarks) keep their output; new connections take the new one.
      qWarning() << "webrtc: this playback element cannot change its output while playing";
    });
  }
}

GstPeerConnection::~GstPeerConnection() { close(); }

std::unique_ptr<GstPeerConnection::Generation> GstPeerConnection::buildGeneration() {
  auto g = std::make_unique<Generation>();
  g->relay = std::make_shared<Relay>(this);
  g->pipeline = gst_pipeline_new(nullptr);
  useCallClock(g->pipeline);
  g->webrtc = makeElement("webrtcbin");
  g_object_set(g->webrtc, "latency", kJitterLatencyMs, nullptr);
  if (const QString stun = stunUri(configuration_); !stun.isEmpty())
    g_object_set(g->webrtc, "stun-server", stun.toUtf8().constData(), nullptr);
  gst_bin_add(GST_BIN(g->pipeline), g->webrtc);

  {
    GstWebRTCICE* ice = nullptr;
    g_object_get(g->webrtc, "ice-agent", &ice, nullptr);
    for (const QString& address : options_->localAddresses) {
      gboolean ok = FALSE;
      g_signal_emit_by_name(ice, "add-local-ip-address", address.toUtf8().constData(), &ok);
      if (!ok) qWarning() << "webrtc: ICE refused local address" << address;
    }
    tuneIceAgent(ice);
    gst_object_unref(ice);
  }

  // Send: capture (a pipeline of its own, see attachSource) -> feed (gain, Opus, the
  // direction) -> RTP.
  // Opus until an answer names another codec (see followAnswer).
  g->feed = std::make_shared<CaptureFeed>(g->pipeline);
  g->opusPayloadType.store(payloadType_);
  g->webrtcSink = gst_element_request_pad_simple(g->webrtc, "sink_%u");
  GstWebRTCRTPTransceiver* transceiver = nullptr;
  g_object_get(g->webrtcSink, "transceiver", &transceiver, nullptr);
  GstCaps* rtpCaps = offeredRtpCaps(payloadType_);
  g_object_set(transceiver, "codec-preferences", rtpCaps, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV,
               nullptr);
  gst_caps_unref(rtpCaps);
  gst_object_unref(transceiver);
  if (!g->useSendChain(AudioCodec::Opus)) throw WebRtcError(QStringLiteral("Cannot link the send chain"));

  // Playback: each far-end stream (decoded to 48 kHz mono, see pad-added) -> funnel
  // -> echo probe -> whatever format the sink takes.
  g->funnel = makeElement("funnel");
  static std::atomic<int> probes{0};
  g->probeName = QStringLiteral("kqechoprobe%1").arg(++probes);
  GstElement* echoProbe = makeElement("webrtcechoprobe", g->probeName.toUtf8().constData());
  g->playTail = makeElement("audioconvert");
  g->sink = devices_ ? devices_->makeSink(devices_->selectedAudioOutput()) : makeElement("fakesink");
  if (!g->sink) g->sink = makeElement("fakesink");
  prepareSink(g->sink);
  gst_bin_add_many(GST_BIN(g->pipeline), g->funnel, echoProbe, g->playTail, g->sink, nullptr);
  if (!gst_element_link_many(g->funnel, echoProbe, g->playTail, g->sink, nullptr))
    throw WebRtcError(QStringLiteral("Cannot link the playback chain"));
  timeFromJitterBuffer(echoProbe);

  // Errors of the pipeline go to the log; the states of the connection tell the rest.
  //
  // The far end's audio must be played with its latency from its first sample: the sink
  // plays each sample that much after its timestamp, and the probe tells the echo
  // canceller when each sample it saw comes out of the speakers. Computed, that latency
  // is known only once the stream is linked and the sink has its format, which is when
  // the first buffer is already being played: the sink would start at no latency, find
  // itself 50 ms early when told a moment later, and a second on resynchronise by playing
  // 50 ms of silence in the middle of the far end's first words. So it is set on the
  // pipeline before it starts (see playbackLatency); a latency the pipeline reports later
  // (handled on our thread: not on the streaming thread that posts it) is only taken up
  // when it is more, for a chain that needs longer than the one counted.
  gst_pipeline_set_latency(GST_PIPELINE(g->pipeline), playbackLatency(g->sink));
  GstBus* bus = gst_element_get_bus(g->pipeline);
  gst_bus_set_sync_handler(
      bus,
      [](GstBus*, GstMessage* msg, gpointer data) -> GstBusSyncReply {
        if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
          GError* err = nullptr;
          gst_message_parse_error(msg, &err, nullptr);
          qWarning() << "webrtc: media error from" << GST_OBJECT_NAME(GST_MESSAGE_SRC(msg)) << ":"
                     << (err ? err->message : "unknown");
          if (err) g_error_free(err);
        } else if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_LATENCY) {
          auto* cd = static_cast<Generation::CallbackData*>(data);
          std::shared_ptr<GstElement> pipeline(GST_ELEMENT(gst_object_ref(cd->gen->pipeline)), gst_object_unref);
          cd->relay->post([pipeline] { coverReportedLatency(pipeline.get()); });
        }
        gst_message_unref(msg);
        return GST_BUS_DROP;
      },
      new Generation::CallbackData{g->relay, g.get()},
      [](gpointer data) { delete static_cast<Generation::CallbackData*>(data); });
  gst_object_unref(bus);

  using CD = Generation::CallbackData;
  g->connect(g->webrtc, "on-ice-candidate", +[](GstElement*, guint mline, gchar* candidate, gpointer data) {
    auto* cd = static_cast<CD*>(data);
    const int serial = cd->gen->serial;
    IceCandidate c{QString::fromUtf8(candidate), {}, int(mline)};
    cd->relay->postTo<GstPeerConnection>([serial, c](GstPeerConnection* self) mutable {
      if (!self->gen_ || self->gen_->serial != serial || self->closed_) return;
      if (self->local_) c.sdpMid = sdp::midOf(self->local_->sdp, c.sdpMLineIndex);
      self->gathered_.push_back(c);
      Q_EMIT self->iceCandidate(c);
    });
  });
  for (const char* property : {"ice-connection-state", "connection-state", "ice-gathering-state"}) {
    g->connect(g->webrtc, (QByteArray("notify::") + property).constData(),
               +[](GstElement*, GParamSpec* spec, gpointer data) {
                 auto* cd = static_cast<CD*>(data);
                 const int serial = cd->gen->serial;
                 const char* name = g_param_spec_get_name(spec);
                 cd->relay->postTo<GstPeerConnection>([serial, name](GstPeerConnection* self) {
                   if (self->gen_ && self->gen_->serial == serial && !self->closed_) self->updateState(name);
                 });
               });
  }
  // The microphone's frames go out as soon as DTLS is done, decided here on webrtcbin's
  // thread: waiting for the Qt thread to hear of it would hold our audio back for as
  // long as that thread is busy (and the far end's ICE without our packets).
  g_signal_connect_data(
      g->webrtc, "notify::connection-state",
      G_CALLBACK(+[](GstElement* webrtc, GParamSpec*, gpointer data) {
        GstWebRTCPeerConnectionState s = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
        g_object_get(webrtc, "connection-state", &s, nullptr);
        if (s != GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED) return;
        if (auto feed = static_cast<std::weak_ptr<CaptureFeed>*>(data)->lock(); feed && feed->setTransportUp())
          CaptureFeed::sendHeldSoon(feed);
      }),
      new std::weak_ptr<CaptureFeed>(g->feed),
      [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<CaptureFeed>*>(data); }, GConnectFlags(0));
  g->connect(g->webrtc, "on-negotiation-needed", +[](GstElement*, gpointer data) {
    auto* cd = static_cast<CD*>(data);
    cd->relay->postTo<GstPeerConnection>([](GstPeerConnection* self) {
      if (!self->closed_) Q_EMIT self->negotiationNeeded();
    });
  });
  // The far end's stream must be linked before the pad's first buffer moves on, so
  // the decoding chain is built here, on GStreamer's thread; the track is then
  // announced on ours.
  g->connect(g->webrtc, "pad-added", +[](GstElement*, GstPad* pad, gpointer data) {
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
    auto* cd = static_cast<CD*>(data);
    Generation* gen = cd->gen;
    // The pad comes with the caps of its payload type, as the descriptions gave them.
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps) caps = gst_pad_query_caps(pad, nullptr);
    const gchar* name = caps && !gst_caps_is_empty(caps)
                            ? gst_structure_get_string(gst_caps_get_structure(caps, 0), "encoding-name")
                            : nullptr;
    const std::optional<AudioCodec> codec = name ? audioCodecNamed(QString::fromUtf8(name)) : AudioCodec::Opus;
    if (!codec) qWarning() << "webrtc: the far end sends" << name << ", which is not decoded";
    if (caps) gst_caps_unref(caps);
    if (!codec) return;
    // 48 kHz mono from the decoding chain, as playback and the echo probe take it.
    QList<GstElement*> decoding = makeReceiveChain(*codec);
    GstElement* vol = gst_element_factory_make("volume", nullptr);
    if (decoding.isEmpty() || !vol) {
      for (GstElement* e : std::as_const(decoding)) gst_object_unref(gst_object_ref_sink(e));
      if (vol) gst_object_unref(gst_object_ref_sink(vol));
      qWarning() << "webrtc: cannot decode the far end's audio";
      return;
    }
    g_object_set(vol, "mute", TRUE, nullptr);
    decoding << vol;
    for (GstElement* e : std::as_const(decoding)) gst_bin_add(GST_BIN(gen->pipeline), e);
    for (qsizetype i = 1; i < decoding.size(); ++i) gst_element_link(decoding[i - 1], decoding[i]);
    GstPad* funnelPad = gst_element_request_pad_simple(gen->funnel, "sink_%u");
    GstPad* volOut = gst_element_get_static_pad(vol, "src");
    gst_pad_link(volOut, funnelPad);
    gst_object_unref(volOut);
    gst_object_unref(funnelPad);
    for (auto it = decoding.rbegin(); it != decoding.rend(); ++it) gst_element_sync_state_with_parent(*it);
    GstPad* depayIn = gst_element_get_static_pad(decoding.first(), "sink");
    gst_pad_link(pad, depayIn);
    gst_object_unref(depayIn);

    GstPad* volIn = gst_element_get_static_pad(vol, "sink");
    gst_pad_add_probe(
        volIn, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo*, gpointer d) -> GstPadProbeReturn {
          auto* c = static_cast<CD*>(d);
          const int serial = c->gen->serial;
          c->relay->postTo<GstPeerConnection>([serial](GstPeerConnection* self) {
            if (self->gen_ && self->gen_->serial == serial && !self->closed_) Q_EMIT self->remoteAudioStarted();
          });
          return GST_PAD_PROBE_REMOVE;
        },
        new CD{cd->relay, gen}, [](gpointer d) { delete static_cast<CD*>(d); });
    gst_object_unref(volIn);

    const int serial = gen->serial;
    const QString padName = QString::fromUtf8(GST_PAD_NAME(pad));
    gst_object_ref(vol);
    cd->relay->postTo<GstPeerConnection>([serial, vol, padName](GstPeerConnection* self) {
      if (self->gen_ && self->gen_->serial == serial && !self->closed_) self->onRemotePad(vol, padName);
      gst_object_unref(vol);
    });
  });

  if (gst_element_set_state(g->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
    throw WebRtcError(QStringLiteral("The media pipeline did not start"));
  return g;
}

void GstPeerConnection::promote(std::unique_ptr<Generation> next) {
  gen_ = std::move(next);  // the old transport stops here
  engineIce_ = IceConnectionState::New;
  engineConnection_ = PeerConnectionState::New;
  gathered_.clear();
  // Said aloud: a caller that saw the old generation complete must wait for this one.
  setGatheringState(IceGatheringState::New);
  setIceState(IceConnectionState::New);
  attachSource();
  applyMedia();
}

// A live audio source added to a running pipeline does not start reliably (pulsesrc
// never negotiates), so each capture runs in a pipeline of its own and hands its
// buffers to the connection's feed. Swapping microphones swaps that pipeline.
void GstPeerConnection::attachSource() {
  if (!gen_) return;
  Generation& g = *gen_;
  const TrackPtr track = sender_ ? sender_->track_ : nullptr;
  if (GstElement* old = std::exchange(g.capturePipeline, nullptr))
    CaptureThread::instance().post([old] { Generation::stopCapture(old); });

  if (track && !track->ended() && devices_) {
    const AudioConstraints& c = track->constraints();
    GstElement* src = devices_->makeSource(devices_->resolveInput(c.deviceId));
    if (!src) {
      qWarning() << "webrtc: the input device is not available:" << c.deviceId;
    } else {
      GstElement* line = gst_pipeline_new(nullptr);
      useCallClock(line);
      // The capture's running time is the connection's: frames are stamped on one timeline,
      // and the echo canceller lines the microphone up with what the probe saw played.
      gst_element_set_start_time(line, GST_CLOCK_TIME_NONE);
      gst_element_set_base_time(line, gst_element_get_base_time(g.pipeline));
      GstElement* conv = makeElement("audioconvert");
      GstElement* res = makeElement("audioresample");
      GstElement* capsf = makeElement("capsfilter");
      GstCaps* caps = gst_caps_from_string(kCaptureCaps);
      g_object_set(capsf, "caps", caps, nullptr);
      gst_caps_unref(caps);
      // The capture's end: each buffer is taken by the feed in a probe on the way in and
      // goes no further (no queue, no sample, no preroll in the sink).
      GstElement* out = makeElement("fakesink");
      g_object_set(out, "sync", FALSE, "async", FALSE, "enable-last-sample", FALSE, nullptr);
      gst_bin_add_many(GST_BIN(line), src, conv, res, capsf, out, nullptr);
      gst_element_link_many(src, conv, res, capsf, nullptr);
      GstElement* last = capsf;
      if (c.echoCancellation || c.noiseSuppression || c.autoGainControl) {
        GstElement* dsp = makeElement("webrtcdsp");
        g_object_set(dsp, "echo-cancel", gboolean(c.echoCancellation), "noise-suppression",
                     gboolean(c.noiseSuppression), "gain-control", gboolean(c.autoGainControl), "probe",
                     g.probeName.toUtf8().constData(), nullptr);
        gst_bin_add(GST_BIN(line), dsp);
        gst_element_link(capsf, dsp);
        last = dsp;
      }
      gst_element_link(last, out);
      // The feed outlives this pipeline: the generation stops its capture first.
      GstPad* into = gst_element_get_static_pad(out, "sink");
      gst_pad_add_probe(
          into, GST_PAD_PROBE_TYPE_BUFFER,
          [](GstPad*, GstPadProbeInfo* info, gpointer data) -> GstPadProbeReturn {
            static_cast<CaptureFeed*>(data)->take(GST_PAD_PROBE_INFO_BUFFER(info));
            return GST_PAD_PROBE_DROP;
          },
          g.feed.get(), nullptr);
      gst_object_unref(into);
      // Started on the capture's thread, after the previous capture has stopped (so that
      // none of its audio comes after the feed's restart); the line is ours until the
      // stop posted after this start, which also releases it.
      g.capturePipeline = line;
      CaptureThread::instance().post([line, feed = std::weak_ptr<CaptureFeed>(g.feed), id = c.deviceId] {
        if (auto f = feed.lock()) f->restart();
        if (gst_element_set_state(line, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
          qWarning() << "webrtc: the input device did not start:" << id;
          gst_element_set_state(line, GST_STATE_NULL);
        }
      });
    }
  }
  applyMedia();
}

void GstPeerConnection::onRemotePad(GstElement* volume, const QString& padName) {
  gen_->playVolumes.push_back(volume);
  if (remoteTracks_.isEmpty()) {
    auto track = std::make_shared<MediaStreamTrack>(MediaStreamTrack::Origin::Remote, padName);
    remoteTracks_.push_back(track);
    trackConnections_ << connect(track.get(), &MediaStreamTrack::enabledChanged, this, [this] { applyMedia(); })
                      << connect(track.get(), &MediaStreamTrack::volumeChanged, this, [this] { applyMedia(); })
                      << connect(track.get(), &MediaStreamTrack::endedChanged, this, [this] { applyMedia(); });
    applyMedia();
    Q_EMIT remoteTrack(track, {QStringLiteral("remote")});
  } else {
    applyMedia();
  }
}

void GstPeerConnection::applyMedia() {
  if (!gen_) return;
  watchLoops();
  if (local_ && remote_ && signaling_ == SignalingState::Stable) {
    const Direction localDir = sdp::audioDirection(local_->sdp);
    const Direction remoteDir = sdp::audioDirection(remote_->sdp);
    current_ = makeDirection(sends(localDir) && receives(remoteDir), receives(localDir) && sends(remoteDir));
  }
  const bool send = current_ && sends(*current_);
  const bool receive = current_ && receives(*current_);
  gen_->feed->setSending(send);
  const TrackPtr track = sender_ ? sender_->track_ : nullptr;
  const bool live = track && track->enabled() && !track->ended();
  gen_->feed->setGain(track ? track->volume() : 1.0, !live);
  const TrackPtr remote = remoteTracks_.value(0);
  const bool play = receive && remote && remote->enabled() && !remote->ended();
  for (GstElement* v : gen_->playVolumes)
    g_object_set(v, "mute", gboolean(!play), "volume", remote ? remote->volume() : 1.0, nullptr);
}

// webrtcbin's ICE agent checks no consent after connecting: a path that died stays
// "connected" there. What arrives on the transport tells instead: RTCP keeps coming
// even while the far end sends no audio (hold), every few seconds.
void GstPeerConnection::watchInbound() {
  if (!gen_) return;
  GstIterator* it = gst_bin_iterate_recurse(GST_BIN(gen_->webrtc));
  GValue item = G_VALUE_INIT;
  while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
    auto* e = GST_ELEMENT(g_value_get_object(&item));
    GstElementFactory* f = gst_element_get_factory(e);
    if (f && g_strcmp0(GST_OBJECT_NAME(f), "nicesrc") == 0 && !gen_->watchedReceivers.contains(e)) {
      gen_->watchedReceivers.push_back(e);
      GstPad* pad = gst_element_get_static_pad(e, "src");
      gst_pad_add_probe(
          pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
          [](GstPad*, GstPadProbeInfo* info, gpointer data) -> GstPadProbeReturn {
            auto* g = static_cast<Generation*>(data);
            GstBuffer* buffer = (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST)
                                    ? gst_buffer_list_get(GST_PAD_PROBE_INFO_BUFFER_LIST(info), 0)
                                    : GST_PAD_PROBE_INFO_BUFFER(info);
            guint8 head[2] = {0, 0};
            // RTP and RTCP share the port (rtcp-mux); RTCP packet types are 192-223.
            const bool rtp = buffer && gst_buffer_extract(buffer, 0, head, 2) == 2 && (head[0] & 0xC0) == 0x80 &&
                             (head[1] < 192 || head[1] > 223);
            g->lastWasRtp.store(rtp);
            g->lastInbound.store(g_get_monotonic_time());
            return GST_PAD_PROBE_OK;
          },
          gen_.get(), nullptr);
      gst_object_unref(pad);
    }
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(it);
}

// A far end that plays our own packets back (an echo service, a looping relay) sends
// RTP with our SSRC. rtpbin takes that for a collision with itself, and the send path
// then fails in the SRTP encoder (a replay), which stops our audio for good. Such
// packets, once decrypted, get another SSRC, so they play as any far-end stream.
void GstPeerConnection::watchLoops() {
  if (!gen_) return;
  GstIterator* it = gst_bin_iterate_recurse(GST_BIN(gen_->webrtc));
  GValue item = G_VALUE_INIT;
  while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
    auto* e = GST_ELEMENT(g_value_get_object(&item));
    GstElementFactory* f = gst_element_get_factory(e);
    if (f && g_strcmp0(GST_OBJECT_NAME(f), "srtpdec") == 0 && !gen_->watchedDecoders.contains(e)) {
      gen_->watchedDecoders.push_back(e);
      GstPad* pad = gst_element_get_static_pad(e, "rtp_src");
      if (pad) {
        gst_pad_add_probe(
            pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
            [](GstPad*, GstPadProbeInfo* info, gpointer data) -> GstPadProbeReturn {
              const guint32 ours = static_cast<Generation*>(data)->sentSsrc.load();
              if (ours == 0) return GST_PAD_PROBE_OK;
              const auto looped = [ours](GstBuffer* b) {
                guint8 head[12];
                return gst_buffer_extract(b, 0, head, 12) == 12 && (head[0] & 0xC0) == 0x80 &&
                       GST_READ_UINT32_BE(head + 8) == ours;
              };
              const auto rename = [ours](GstBuffer* writable) {
                guint8 ssrc[4];
                GST_WRITE_UINT32_BE(ssrc, ours ^ 0x5a5a5a5au);
                gst_buffer_fill(writable, 8, ssrc, 4);
              };
              if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
                GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
                bool any = false;
                for (guint i = 0; i < gst_buffer_list_length(list); ++i) any = any || looped(gst_buffer_list_get(list, i));
                if (!any) return GST_PAD_PROBE_OK;
                list = gst_buffer_list_make_writable(list);
                for (guint i = 0; i < gst_buffer_list_length(list); ++i) {
                  if (looped(gst_buffer_list_get(list, i))) rename(gst_buffer_list_get_writable(list, i));
                }
                info->data = list;
              } else {
                GstBuffer* b = GST_PAD_PROBE_INFO_BUFFER(info);
                if (looped(b)) {
                  b = gst_buffer_make_writable(b);
                  rename(b);
                  info->data = b;
                }
              }
              return GST_PAD_PROBE_OK;
            },
            gen_.get(), nullptr);
        gst_object_unref(pad);
      }
    }
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(it);
}

void GstPeerConnection::checkLiveness() {
  if (closed_ || !gen_) return;
  const bool engineUp = engineIce_ == IceConnectionState::Connected || engineIce_ == IceConnectionState::Completed;
  if (!engineUp) return;
  // The receivers are there by the time ICE connects (hooked then); looking again on
  // every tick would only walk webrtcbin's elements twice a second for nothing.
  if (gen_->watchedReceivers.isEmpty()) watchInbound();
  const gint64 last = std::max<gint64>(gen_->lastInbound.load(), upSince_);
  const gint64 silentMs = (g_get_monotonic_time() - last) / 1000;
  // Audio stopping with the rest of the traffic is a lost path; audio that the far
  // end stopped (hold, no microphone) still leaves its RTCP coming.
  const bool audioWasFlowing = current_ && receives(*current_) && gen_->lastWasRtp.load() &&
                               gen_->lastInbound.load() >= upSince_;
  IceConnectionState state = engineIce_;
  if (silentMs > kFailedAfterMs)
    state = IceConnectionState::Failed;
  else if (silentMs > (audioWasFlowing ? kQuietWithAudioMs : kQuietWithoutAudioMs))
    state = IceConnectionState::Disconnected;
  setIceState(state);
  const PeerConnectionState conn = state == IceConnectionState::Failed         ? PeerConnectionState::Failed
                                   : state == IceConnectionState::Disconnected ? PeerConnectionState::Disconnected
                                                                               : engineConnection_;
  if (conn != connection_) {
    connection_ = conn;
    Q_EMIT connectionStateChanged(conn);
  }
}

void GstPeerConnection::updateState(const char* property) {
  const QByteArray name(property);
  if (name == "ice-connection-state") {
    GstWebRTCICEConnectionState s;
    g_object_get(gen_->webrtc, property, &s, nullptr);
    engineIce_ = iceFrom(s);
    if (engineIce_ == IceConnectionState::Connected || engineIce_ == IceConnectionState::Completed) {
      upSince_ = g_get_monotonic_time();
      watchInbound();
      // The checks are over: libnice's check timer would otherwise go on ticking at
      // the fast pace for the whole call.
      setCheckPacing(gen_->webrtc, kSettledPacingMs);
    }
    setIceState(engineIce_);
  } else if (name == "connection-state") {
    GstWebRTCPeerConnectionState s;
    g_object_get(gen_->webrtc, property, &s, nullptr);
    const auto next = connectionFrom(s);
    engineConnection_ = next;
    // Connected means DTLS is done: webrtcbin stops holding pushes back (a push at its
    // SRTP encoder's "on-key-set" still waited there for milliseconds).
    if (next == PeerConnectionState::Connected && gen_->feed->setTransportUp()) CaptureFeed::sendHeldSoon(gen_->feed);
    if (next != connection_) {
      connection_ = next;
      Q_EMIT connectionStateChanged(next);
    }
  } else if (name == "ice-gathering-state") {
    GstWebRTCICEGatheringState s;
    g_object_get(gen_->webrtc, property, &s, nullptr);
    const auto next = gatheringFrom(s);
    if (next == IceGatheringState::Complete) {
      // webrtcbin says complete before it has handed over the last candidates: they
      // wait in its task queue.
      afterQueuedTasks(*gen_, [](GstPeerConnection* self) { self->setGatheringState(IceGatheringState::Complete); });
      return;
    }
    setGatheringState(next);
  }
}

void GstPeerConnection::afterQueuedTasks(Generation& g, std::function<void(GstPeerConnection*)> then) {
  struct Ctx {
    RelayPtr relay;
    int serial;
    std::function<void(GstPeerConnection*)> then;
  };
  // A request queued behind them answers once they are done.
  GstPromise* promise = gst_promise_new_with_change_func(
      [](GstPromise*, gpointer data) {
        auto* c = static_cast<Ctx*>(data);
        c->relay->postTo<GstPeerConnection>([serial = c->serial, then = c->then](GstPeerConnection* self) {
          if (self->gen_ && self->gen_->serial == serial && !self->closed_) then(self);
        });
      },
      new Ctx{g.relay, g.serial, std::move(then)}, [](gpointer data) { delete static_cast<Ctx*>(data); });
  g_signal_emit_by_name(g.webrtc, "get-stats", nullptr, promise);
  gst_promise_unref(promise);
}

void GstPeerConnection::setGatheringState(IceGatheringState s) {
  if (s == gathering_) return;
  gathering_ = s;
  Q_EMIT iceGatheringStateChanged(s);
}

void GstPeerConnection::setIceState(IceConnectionState s) {
  if (s == ice_) return;
  ice_ = s;
  Q_EMIT iceConnectionStateChanged(s);
}

QCoro::Task<QString> GstPeerConnection::runDescriptionPromise(Generation& g, const char* signal,
                                                              GstWebRTCSessionDescription* desc) {
  auto pending = std::make_shared<Pending<QString>>();
  std::erase_if(pending_, [](const auto& w) { return w.expired(); });
  pending_.push_back(pending);
  struct Ctx {
    RelayPtr relay;
    std::weak_ptr<Pending<QString>> pending;
    const char* key;  // the reply field holding a description, or null
  };
  const bool creates = desc == nullptr;
  auto* ctx = new Ctx{g.relay, pending, creates ? (QByteArray(signal) == "create-offer" ? "offer" : "answer") : nullptr};
  GstPromise* promise = gst_promise_new_with_change_func(
      [](GstPromise* promise, gpointer data) {
        auto* c = static_cast<Ctx*>(data);
        QString text;
        QString error;
        if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED) {
          error = QStringLiteral("The media engine gave no answer");
        } else if (const GstStructure* reply = gst_promise_get_reply(promise)) {
          if (gst_structure_has_field(reply, "error")) {
            GError* err = nullptr;
            gst_structure_get(reply, "error", G_TYPE_ERROR, &err, nullptr);
            error = err ? QString::fromUtf8(err->message) : QStringLiteral("unknown error");
            if (err) g_error_free(err);
          } else if (c->key) {
            GstWebRTCSessionDescription* d = nullptr;
            gst_structure_get(reply, c->key, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &d, nullptr);
            if (d) {
              text = takeString(gst_sdp_message_as_text(d->sdp));
              gst_webrtc_session_description_free(d);
            } else {
              error = QStringLiteral("The media engine made no description");
            }
          }
        } else if (c->key) {
          error = QStringLiteral("The media engine made no description");
        }
        c->relay->post([p = c->pending, text, error] {
          if (auto s = p.lock()) error.isEmpty() ? s->succeed(text) : s->fail(error);
        });
      },
      ctx, [](gpointer data) { delete static_cast<Ctx*>(data); });
  if (desc) {
    g_signal_emit_by_name(g.webrtc, signal, desc, promise);
    gst_webrtc_session_description_free(desc);
  } else {
    g_signal_emit_by_name(g.webrtc, signal, nullptr, promise);
  }
  gst_promise_unref(promise);
  co_return co_await pending;
}

QCoro::Task<QString> GstPeerConnection::askDescription(Generation& g, const char* signal) {
  return runDescriptionPromise(g, signal, nullptr);
}

void GstPeerConnection::throwIfClosed() const {
  if (closed_) throw WebRtcError(QStringLiteral("The peer connection is closed"));
}

// Keeps one session id across all our descriptions and raises the version each
// time, as a SIP far end expects of re-offers.
QString GstPeerConnection::carryOrigin(QString text) const {
  static const QRegularExpression origin(QStringLiteral("^o=(\\S+) (\\S+) (\\S+) (.*)$"),
                                         QRegularExpression::MultilineOption);
  const auto mine = origin.match(originLine_);
  const auto theirs = origin.match(text);
  if (!theirs.hasMatch()) return text;
  const QString sessionId = mine.hasMatch() ? mine.captured(2) : theirs.captured(2);
  const QString line = QStringLiteral("o=%1 %2 %3 %4")
                           .arg(theirs.captured(1), sessionId, QString::number(originVersion_), theirs.captured(4));
  text.replace(theirs.capturedStart(0), theirs.capturedLength(0), line);
  return text;
}

QCoro::Task<SessionDescription> GstPeerConnection::createOffer(OfferOptions options) {
  throwIfClosed();
  Generation* target = gen_.get();
  if (options.iceRestart && remote_) {
    // New credentials mean a new transport: webrtcbin cannot restart its own.
    pendingRestart_ = buildGeneration();
    pendingRestart_->wantsOwnCertificate = true;
    target = pendingRestart_.get();
  }
  const int serial = target->serial;
  const bool ownCertificate = target->wantsOwnCertificate && target->takeOwnCertificate();
  QString text = co_await askDescription(*target, "create-offer");
  if (closed_) throw WebRtcError(QStringLiteral("The peer connection is closed"));
  // webrtcbin makes its transports with its first offer: the one that goes out is
  // asked again once they carry their own certificate.
  if (!ownCertificate && pendingRestart_ && pendingRestart_->serial == serial &&
      pendingRestart_->wantsOwnCertificate && pendingRestart_->takeOwnCertificate()) {
    text = co_await askDescription(*pendingRestart_, "create-offer");
    if (closed_) throw WebRtcError(QStringLiteral("The peer connection is closed"));
  }
  if (gen_->serial == serial || (pendingRestart_ && pendingRestart_->serial == serial)) {
    Generation& g = gen_->serial == serial ? *gen_ : *pendingRestart_;
    if (auto cred = sdp::iceCredentials(text)) g.localUfrag = cred->ufrag;
    text = g.withOwnFingerprint(text);
  }
  ++originVersion_;
  text = carryOrigin(sdp::withAudioDirection(text, wanted_));
  if (originLine_.isEmpty()) originLine_ = text.section(QLatin1String("o="), 1, 1).section(QLatin1Char('\n'), 0, 0).prepend(QLatin1String("o="));
  co_return SessionDescription{SdpType::Offer, text};
}

QCoro::Task<SessionDescription> GstPeerConnection::createAnswer() {
  throwIfClosed();
  if (!remote_ || remote_->type != SdpType::Offer) throw WebRtcError(QStringLiteral("No remote offer to answer"));
  const int serial = gen_->serial;
  if (gen_->wantsOwnCertificate) gen_->takeOwnCertificate();
  QString text = co_await askDescription(*gen_, "create-answer");
  if (closed_) throw WebRtcError(QStringLiteral("The peer connection is closed"));
  if (gen_->serial == serial) {
    if (auto cred = sdp::iceCredentials(text)) gen_->localUfrag = cred->ufrag;
    text = gen_->withOwnFingerprint(text);
  }
  // A far end that re-offers "actpass" on a transport whose roles are settled (rtpengine
  // does on each offer) gets the role we have: webrtcbin would answer "active" whatever
  // we were, and if the handshake has not run yet both ends then start it as clients.
  if (gen_->serial == serial && !gen_->dtlsRole.isEmpty() && sdp::dtlsSetup(remote_->sdp) == QLatin1String("actpass"))
    text = sdp::withDtlsSetup(text, gen_->dtlsRole);
  ++originVersion_;
  text = carryOrigin(sdp::withAudioDirection(text, answerDirection(sdp::audioDirection(remote_->sdp), wanted_)));
  if (originLine_.isEmpty()) originLine_ = text.section(QLatin1String("o="), 1, 1).section(QLatin1Char('\n'), 0, 0).prepend(QLatin1String("o="));
  co_return SessionDescription{SdpType::Answer, text};
}

// What webrtcbin is given: always sendrecv (see the class comment). Its parser takes
// almost any text, so the shape of a session description is checked here.
static GstSDPMessage* parseSdp(const QString& text, const char* which) {
  const auto invalid = [which] {
    return WebRtcError(QStringLiteral("The %1 description is not valid SDP").arg(QLatin1String(which)));
  };
  if (!text.startsWith(QLatin1String("v=0")) || !text.contains(QLatin1String("\nm=audio "))) throw invalid();
  GstSDPMessage* msg = nullptr;
  const QByteArray forEngine = sdp::withAudioDirection(text, Direction::SendRecv).toUtf8();
  if (gst_sdp_message_new_from_text(forEngine.constData(), &msg) != GST_SDP_OK) {
    if (msg) gst_sdp_message_free(msg);
    throw invalid();
  }
  return msg;
}

QCoro::Task<void> GstPeerConnection::setLocalDescription(const SessionDescription& given) {
  const SessionDescription description = given;
  throwIfClosed();
  const auto cred = sdp::iceCredentials(description.sdp);
  if (pendingRestart_ && cred && cred->ufrag == pendingRestart_->localUfrag) promote(std::exchange(pendingRestart_, {}));
  GstSDPMessage* msg = parseSdp(description.sdp, "local");
  if (description.type == SdpType::Answer) followAnswer(description.sdp);
  auto* desc = gst_webrtc_session_description_new(
      description.type == SdpType::Offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, msg);
  co_await runDescriptionPromise(*gen_, "set-local-description", desc);
  if (closed_) throw WebRtcError(QStringLiteral("The peer connection is closed"));
  // webrtcbin starts gathering inside that task, and libnice makes its host candidates
  // there at once, so they are queued for handing over by the time the promise answers;
  // reflexive ones wait for a STUN server, which may be slow, silent or unresolvable.
  afterQueuedTasks(*gen_, [](GstPeerConnection* self) { Q_EMIT self->hostCandidatesGathered(); });
  local_ = description;
  const auto next = description.type == SdpType::Offer ? SignalingState::HaveLocalOffer : SignalingState::Stable;
  if (next != signaling_) {
    signaling_ = next;
    Q_EMIT signalingStateChanged(next);
  }
  if (next == SignalingState::Stable) settleDtlsRole();
  applyMedia();
}

QCoro::Task<void> GstPeerConnection::setRemoteDescription(const SessionDescription& given) {
  const SessionDescription description = given;
  throwIfClosed();
  if (description.type == SdpType::Offer) {
    // The far end restarting ICE: its new credentials need a fresh transport here too.
    const auto before = remote_ ? sdp::iceCredentials(remote_->sdp) : std::nullopt;
    const auto now = sdp::iceCredentials(description.sdp);
    if (signaling_ == SignalingState::Stable && before && now && !(*before == *now)) {
      promote(buildGeneration());
      gen_->wantsOwnCertificate = true;
    }
    if (const auto pt = sdp::opusPayloadType(description.sdp); pt && *pt != payloadType_) {
      payloadType_ = *pt;
      gen_->setOpusPayloadType(payloadType_);
    }
  }
  if (description.type == SdpType::Answer) followAnswer(description.sdp);
  GstSDPMessage* msg = parseSdp(description.sdp, "remote");
  auto* desc = gst_webrtc_session_description_new(
      description.type == SdpType::Offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, msg);
  co_await runDescriptionPromise(*gen_, "set-remote-description", desc);
  if (closed_) throw WebRtcError(QStringLiteral("The peer connection is closed"));
  remote_ = description;
  const auto next = description.type == SdpType::Offer ? SignalingState::HaveRemoteOffer : SignalingState::Stable;
  if (next != signaling_) {
    signaling_ = next;
    Q_EMIT signalingStateChanged(next);
  }
  if (next == SignalingState::Stable) settleDtlsRole();
  applyMedia();
}

// What we send is the first codec of the answer, ours or the far end's. Set before
// webrtcbin takes the answer: no RTP can flow before it has.
void GstPeerConnection::followAnswer(const QString& answer) {
  const std::optional<QString> name = sdp::firstAudioCodec(answer);
  const std::optional<AudioCodec> codec = name ? audioCodecNamed(*name) : std::nullopt;
  if (gen_ && codec) gen_->switchSendChain(*codec);
}

// Our role from the two descriptions of a finished negotiation: ours says it, or, if
// ours offered both, the far end's answer took the other one.
void GstPeerConnection::settleDtlsRole() {
  if (!gen_ || !gen_->dtlsRole.isEmpty() || !local_ || !remote_) return;
  const QString mine = sdp::dtlsSetup(local_->sdp).value_or(QString());
  const QString theirs = sdp::dtlsSetup(remote_->sdp).value_or(QString());
  if (mine == QLatin1String("active") || mine == QLatin1String("passive"))
    gen_->dtlsRole = mine;
  else if (theirs == QLatin1String("active"))
    gen_->dtlsRole = QStringLiteral("passive");
  else if (theirs == QLatin1String("passive"))
    gen_->dtlsRole = QStringLiteral("active");
}

void GstPeerConnection::addIceCandidate(const IceCandidate& candidate) {
  if (closed_ || !gen_) return;
  QString text = candidate.candidate;
  if (text.startsWith(QLatin1String("a="))) text = text.mid(2);
  if (text.isEmpty()) return;  // end of candidates
  g_signal_emit_by_name(gen_->webrtc, "add-ice-candidate", guint(candidate.sdpMLineIndex), text.toUtf8().constData());
}

std::optional<SessionDescription> GstPeerConnection::localDescription() const {
  if (!local_) return std::nullopt;
  SessionDescription d = *local_;
  d.sdp = sdp::withCandidates(d.sdp, gathered_, gathering_ == IceGatheringState::Complete);
  return d;
}

SenderPtr GstPeerConnection::addTrack(TrackPtr track, const QStringList&) {
  throwIfClosed();
  if (!track || track->isRemote()) throw WebRtcError(QStringLiteral("Only a local audio track can be sent"));
  if (sender_ && sender_->track_) throw WebRtcError(QStringLiteral("This connection already sends a track"));
  if (!sender_) sender_ = std::make_shared<Sender>(this, nullptr);
  sender_->track_ = track;
  watchSenderTrack();
  attachSource();
  return sender_;
}

void GstPeerConnection::watchSenderTrack() {
  for (auto& c : senderTrackConnections_) disconnect(c);
  senderTrackConnections_.clear();
  MediaStreamTrack* t = sender_ ? sender_->track_.get() : nullptr;
  if (!t) return;
  senderTrackConnections_ << connect(t, &MediaStreamTrack::enabledChanged, this, [this] { applyMedia(); })
                          << connect(t, &MediaStreamTrack::volumeChanged, this, [this] { applyMedia(); })
                          << connect(t, &MediaStreamTrack::endedChanged, this, [this] { attachSource(); });
}

void GstPeerConnection::removeTrack(const SenderPtr& sender) {
  if (!sender || sender != sender_) return;
  sender_->track_.reset();
  watchSenderTrack();
  attachSource();
}

QList<SenderPtr> GstPeerConnection::senders() const {
  if (!sender_) return {};
  return {sender_};
}

void GstPeerConnection::close() {
  if (closed_) return;
  closed_ = true;
  livenessTimer_.cancel();
  for (auto& c : trackConnections_) disconnect(c);
  for (auto& c : senderTrackConnections_) disconnect(c);
  pendingRestart_.reset();
  gen_.reset();
  signaling_ = SignalingState::Closed;
  ice_ = IceConnectionState::Closed;
  connection_ = PeerConnectionState::Closed;
  // Awaiting coroutines learn of the end on the next turn of the loop, not inside
  // the caller of close().
  for (auto& w : pending_)
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [w] {
          if (auto p = w.lock()) p->fail(QStringLiteral("The peer connection is closed"));
        },
        Qt::QueuedConnection);
  pending_.clear();
}

}  // namespace webrtc::gst
