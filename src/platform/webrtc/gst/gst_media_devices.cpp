#include "platform/webrtc/gst/gst_media_devices.h"

#include <QDebug>

#include <pulse/pulseaudio.h>

#include "core/coro/on_pool.h"
#include "core/time/clock.h"

#include <QHash>
#include <QThreadPool>

#include <cstring>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace webrtc::gst {
namespace {

constexpr gint64 kCaptureChunkUs = 20000;
// Room for what the server hands over at once. It grants the fragment it can (a source
// with a fixed latency sends its whole block, 200 ms or 2 s) and never more than this
// buffer: one no larger than the fragment drops the rest of every block.
constexpr gint64 kCaptureBufferUs = 5000000;
// A source fixed at this latency or more hands over blocks that long (see makeSource).
constexpr pa_usec_t kBlockSourceLatencyUs = 1000000;

// Playback buffered for a call: the sound server holds up to 60 ms of the far end's audio,
// asked for in 20 ms pieces (the sink's default, 200 ms, made the server hold about 110 ms,
// a third of a round trip's budget of 300 ms). The jitter buffer before it already evens
// out the network; this only has to cover the server's own scheduling. A piece is one
// frame of the call: the server asks once a frame and each frame is written at once,
// where 10 ms pieces woke the sound client and the jitter buffer's thread twice a frame.
// The buffer is a whole number of pieces (the server rounds it up to one): the sink keeps
// 40 ms of it (the buffer less a piece, see playbackLatency), 10 ms more than it kept of
// 40 ms in 10 ms pieces; two pieces of 20 ms would keep one, with no margin.
constexpr gint64 kPlaybackBufferUs = 60000;
constexpr gint64 kPlaybackChunkUs = 20000;

bool isDefaultId(const QString& id) { return id.isEmpty() || id == QLatin1String("default"); }

// Marks a call's stream for the keeper (see CallStreamKeeper).
void markStream(GstElement* element, const char* key, const QString& value) {
  GstStructure* props = gst_structure_new("props", key, G_TYPE_STRING, value.toUtf8().constData(), nullptr);
  g_object_set(element, "stream-properties", props, nullptr);
  gst_structure_free(props);
}

QString deviceId(GstDevice* device) {
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(device), "internal-name")) {
    gchar* name = nullptr;
    g_object_get(device, "internal-name", &name, nullptr);
    QString id = takeString(name);
    if (!id.isEmpty()) return id;
  }
  return takeString(gst_device_get_display_name(device));
}

// Monitors of outputs look like inputs to the device providers; a softphone never
// offers them as microphones.
bool isMonitor(GstDevice* device) {
  GstStructure* props = gst_device_get_properties(device);
  if (!props) return false;
  const gchar* cls = gst_structure_get_string(props, "device.class");
  const bool monitor = cls && g_strcmp0(cls, "monitor") == 0;
  gst_structure_free(props);
  return monitor;
}

// A short conversation with the PulseAudio server on the calling thread, given at most
// `limitMs` in all: the thread sleeps in the loop's poll until the server answers or the
// time is up.
class PulseSession {
 public:
  explicit PulseSession(int limitMs)
      : loop_(pa_mainloop_new()),
        context_(pa_context_new(pa_mainloop_get_api(loop_), "kestrelio capture")),
        deadline_(g_get_monotonic_time() + limitMs * G_TIME_SPAN_MILLISECOND) {
    connected_ = context_ && pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
  }
  ~PulseSession() {
    if (connected_) pa_context_disconnect(context_);
    if (context_) pa_context_unref(context_);
    pa_mainloop_free(loop_);
  }
  PulseSession(const PulseSession&) = delete;
  PulseSession& operator=(const PulseSession&) = delete;

  // Runs the loop until the server is ready; false when it is not there.
  bool ready() { return until([this] { return pa_context_get_state(context_) == PA_CONTEXT_READY; }); }
  // Runs the loop until `done` holds (or the time is up, or the connection fails).
  template <class Done>
  bool until(Done done) {
    while (connected_ && !done()) {
      const gint64 left = deadline_ - g_get_monotonic_time();
      if (left <= 0) return false;
      if (pa_mainloop_prepare(loop_, int(left)) < 0 || pa_mainloop_poll(loop_) < 0 || pa_mainloop_dispatch(loop_) < 0)
        return false;
      if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) return false;
    }
    return connected_;
  }
  // Runs an operation to its end.
  bool wait(pa_operation* op) {
    if (!op) return false;
    const bool ok = until([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
    pa_operation_unref(op);
    return ok;
  }
  pa_context* context() const { return context_; }

 private:
  pa_mainloop* loop_;
  pa_context* context_;
  gint64 deadline_;
  bool connected_ = false;
};

// What the server says of a PulseAudio source (the server's default source for an empty
// name): the rate it records at, and the latency it is fixed at (0 when the capture may
// choose); nothing when it does not say within a moment. The device providers give only
// the range of rates a capture may ask for.
struct SourceInfo {
  int rate = 0;
  pa_usec_t fixedLatency = 0;
  // For the monitor of a null sink: the sink, and the monitor's index.
  QByteArray nullSink;
  uint32_t index = PA_INVALID_INDEX;
};

void takeSourceInfo(pa_context*, const pa_source_info* info, int, void* data) {
  if (!info) return;
  const bool ofNullSink = info->monitor_of_sink != PA_INVALID_INDEX && info->monitor_of_sink_name && info->driver &&
                          qstrcmp(info->driver, "module-null-sink.c") == 0;
  *static_cast<SourceInfo*>(data) = {int(info->sample_spec.rate),
                                     (info->flags & PA_SOURCE_DYNAMIC_LATENCY) ? 0 : info->configured_latency,
                                     ofNullSink ? QByteArray(info->monitor_of_sink_name) : QByteArray(), info->index};
}

SourceInfo pulseSource(const QString& name) {
  SourceInfo info;
  PulseSession pulse(300);
  if (!pulse.ready()) return info;
  QByteArray source = name.toUtf8();
  if (source.isEmpty()) {
    pulse.wait(pa_context_get_server_info(
        pulse.context(),
        [](pa_context*, const pa_server_info* server, void* data) {
          if (server && server->default_source_name) *static_cast<QByteArray*>(data) = server->default_source_name;
        },
        &source));
    if (source.isEmpty()) return info;
  }
  pulse.wait(pa_context_get_source_info_by_name(pulse.context(), source.constData(), takeSourceInfo, &info));
  return info;
}

// Whether the PulseAudio server is PipeWire's (its name says so: "PulseAudio (on PipeWire
// 0.3.65)"); false when no server answers within a moment.
bool pulseServerIsPipeWire() {
  PulseSession pulse(300);
  if (!pulse.ready()) return false;
  bool pipewire = false;
  pulse.wait(pa_context_get_server_info(
      pulse.context(),
      [](pa_context*, const pa_server_info* server, void* data) {
        if (server && server->server_name) *static_cast<bool*>(data) = std::strstr(server->server_name, "PipeWire") != nullptr;
      },
      &pipewire));
  return pipewire;
}

}  // namespace

// What the server said of each source lately, asked off the event loop when a call takes
// its microphone (getUserMedia), for the capture that the call then builds on the loop.
// Kept for a short while only: the server's default source, and with it what an empty
// name stands for, may change.
struct GstMediaDevices::SourceFacts {
  static constexpr qint64 kFreshMs = 10'000;
  struct Entry {
    SourceInfo info;
    qint64 at = 0;  // monotonic ms, from the time seam
  };
  std::mutex lock;
  QHash<QString, Entry> byName;

  void keep(const QString& name, const SourceInfo& info) {
    std::lock_guard hold(lock);
    byName.insert(name, {info, core::time::monotonicMillis()});
  }
  // What is known of `name`, or the server asked now (on the calling thread, bounded).
  SourceInfo of(const QString& name) {
    {
      std::lock_guard hold(lock);
      const auto it = byName.constFind(name);
      if (it != byName.constEnd() && core::time::monotonicMillis() - it->at < kFreshMs) return it->info;
    }
    return pulseSource(name);
  }
};

namespace {

// A null sink renders its audio ahead of time, as much as the latency asked of it allows
// (2 s when no stream asks: PulseAudio's sine module into it does not), and sleeps until
// that is due. A capture of its monitor opened meanwhile waits the rest of that block,
// up to 2 s into a call: its own request for short blocks counts from the next render.
// Suspended and resumed once the capture records, the sink renders again from now, in
// blocks as short as the capture asks; a null sink plays to no device, so no one hears
// the pause. On a thread of its own: it waits until the capture's stream has started.
void restartNullSink(QByteArray sink, uint32_t monitor) {
  struct Look {
    uint32_t monitor;
    bool recording = false;
  } look{monitor};
  {
    PulseSession pulse(600);
    if (!pulse.ready()) return;
    while (!look.recording) {
      pa_operation* op = pa_context_get_source_output_info_list(
          pulse.context(),
          [](pa_context*, const pa_source_output_info* out, int, void* data) {
            auto* l = static_cast<Look*>(data);
            if (!out || out->source != l->monitor || out->corked) return;
            const char* pid = pa_proplist_gets(out->proplist, PA_PROP_APPLICATION_PROCESS_ID);
            if (pid && QByteArray::number(qint64(getpid())) == pid) l->recording = true;
          },
          &look);
      if (!pulse.wait(op)) return;
      if (!look.recording) g_usleep(5000);
    }
  }
  // A session of its own, with time to spare: a sink suspended must be resumed.
  PulseSession pulse(3000);
  if (!pulse.ready()) return;
  if (!pulse.wait(pa_context_suspend_sink_by_name(pulse.context(), sink.constData(), 1, nullptr, nullptr))) return;
  pulse.wait(pa_context_suspend_sink_by_name(pulse.context(), sink.constData(), 0, nullptr, nullptr));
}

// Starts restartNullSink once the capture `src` has its stream: pulsesrc opens it while
// it settles its caps, before it announces them downstream.
void restartNullSinkWhenRecording(GstElement* src, const SourceInfo& info) {
  struct Target {
    QByteArray sink;
    uint32_t monitor;
  };
  GstPad* pad = gst_element_get_static_pad(src, "src");
  gst_pad_add_probe(
      pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
      [](GstPad*, GstPadProbeInfo* probe, gpointer data) -> GstPadProbeReturn {
        if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(probe)) != GST_EVENT_CAPS) return GST_PAD_PROBE_OK;
        const Target target = *static_cast<Target*>(data);
        std::thread([target] { restartNullSink(target.sink, target.monitor); }).detach();
        return GST_PAD_PROBE_REMOVE;
      },
      new Target{info.nullSink, info.index}, [](gpointer data) { delete static_cast<Target*>(data); });
  gst_object_unref(pad);
}

}  // namespace

GstMediaDevices::GstMediaDevices(std::shared_ptr<const GstEngineOptions> options)
    : options_(std::move(options)), relay_(std::make_shared<Relay>(this)), sourceFacts_(std::make_shared<SourceFacts>()) {
  if (!options_->makeSink || !options_->makeSource) keeper_ = std::make_unique<CallStreamKeeper>();
  // The library's start (a plug-in registry scan on a user's first start) and the device
  // providers' (a connection to the sound server each) take from tens to hundreds of ms:
  // on a thread of their own, so that the engine is made on the event loop without
  // waiting. The first use of the monitor waits for it.
  auto made = std::make_shared<std::promise<GstDeviceMonitor*>>();
  monitor_ = made->get_future().share();
  auto server = std::make_shared<std::promise<bool>>();
  onPipeWire_ = server->get_future().share();
  std::thread([made, server, options = options_, relay = relay_] {
    server->set_value(!options->makeSink && pulseServerIsPipeWire());
    ensureInitialised();
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
    gst_device_monitor_add_filter(monitor, "Audio/Sink", nullptr);
    if (options->monitorDevices) {
      GstBus* bus = gst_device_monitor_get_bus(monitor);
      gst_bus_set_sync_handler(
          bus,
          [](GstBus*, GstMessage* msg, gpointer data) -> GstBusSyncReply {
            switch (GST_MESSAGE_TYPE(msg)) {
              case GST_MESSAGE_DEVICE_ADDED:
              case GST_MESSAGE_DEVICE_REMOVED:
              case GST_MESSAGE_DEVICE_CHANGED: {
                relayOf(data).postTo<GstMediaDevices>([](GstMediaDevices* self) { Q_EMIT self->deviceChange(); });
                break;
              }
              default:
                break;
            }
            gst_message_unref(msg);
            return GST_BUS_DROP;
          },
          new RelayPtr(relay), [](gpointer data) { delete static_cast<RelayPtr*>(data); });
      gst_object_unref(bus);
      if (!gst_device_monitor_start(monitor)) qWarning() << "webrtc: audio device monitor did not start";
    }
    made->set_value(monitor);
  }).detach();
}

GstMediaDevices::~GstMediaDevices() {
  relay_->detach();
  GstDeviceMonitor* monitor = monitor_.get();
  if (options_->monitorDevices) gst_device_monitor_stop(monitor);
  GstBus* bus = gst_device_monitor_get_bus(monitor);
  gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
  gst_object_unref(bus);
  gst_object_unref(monitor);
}

QList<MediaDeviceInfo> GstMediaDevices::enumerateDevices() {
  QList<MediaDeviceInfo> out;
  GList* devices = gst_device_monitor_get_devices(monitor_.get());
  for (GList* l = devices; l; l = l->next) {
    auto* device = GST_DEVICE(l->data);
    QString kind;
    if (gst_device_has_classes(device, "Audio/Source")) {
      if (isMonitor(device)) continue;
      kind = QStringLiteral("audioinput");
    } else if (gst_device_has_classes(device, "Audio/Sink")) {
      kind = QStringLiteral("audiooutput");
    } else {
      continue;
    }
    out.push_back({deviceId(device), kind, takeString(gst_device_get_display_name(device))});
  }
  g_list_free_full(devices, gst_object_unref);
  return out;
}

QCoro::Task<MediaStream> GstMediaDevices::getUserMedia(AudioConstraints constraints) {
  auto alive = lifetime_.guard();
  const QString resolved = resolveInput(constraints.deviceId);
  // The sound server is asked of the source on a worker (up to its time limit when it is
  // slow to answer), not on the loop the call's capture is then built on.
  if (!options_->makeSource) {
    auto ask = [resolved] { return pulseSource(resolved); };
    const SourceInfo info = co_await core::onPool<SourceInfo>(QThreadPool::globalInstance(), std::move(ask));
    alive.check();
    sourceFacts_->keep(resolved, info);
  }
  // Building the element once tells whether the device is there.
  GstElement* probe = makeSource(resolved);
  if (!probe)
    throw WebRtcError(QStringLiteral("Requested device not found: %1").arg(constraints.deviceId));
  gst_object_unref(gst_object_ref_sink(probe));
  QString label = resolved;
  for (const auto& d : enumerateDevices())
    if (d.kind == QLatin1String("audioinput") && d.deviceId == resolved) label = d.label;
  MediaStream stream{newMediaId(), {std::make_shared<MediaStreamTrack>(MediaStreamTrack::Origin::Local, label, constraints)}};
  co_return stream;
}

void GstMediaDevices::selectAudioInput(const QString& deviceId) {
  const QString id = isDefaultId(deviceId) ? QString() : deviceId;
  if (id == input_) return;
  input_ = id;
  Q_EMIT audioInputChanged(id);
}

void GstMediaDevices::selectAudioOutput(const QString& deviceId) {
  const QString id = isDefaultId(deviceId) ? QString() : deviceId;
  if (id == output_) return;
  output_ = id;
  if (keeper_) keeper_->setOutput(id.toStdString());
  Q_EMIT audioOutputChanged(id);
}

QString GstMediaDevices::resolveInput(const QString& deviceId) const { return isDefaultId(deviceId) ? input_ : deviceId; }

GstElement* GstMediaDevices::makeSource(const QString& id) const {
  if (options_->makeSource) return options_->makeSource(id);
  if (!id.isEmpty()) {
    bool known = false;
    for (const auto& d : const_cast<GstMediaDevices*>(this)->enumerateDevices())
      known = known || (d.kind == QLatin1String("audioinput") && d.deviceId == id);
    if (!known) return nullptr;
  }
  GstElement* src = gst_element_factory_make("pulsesrc", nullptr);
  if (!src) return nullptr;
  // Opus sends 20 ms frames: reading the microphone in 20 ms rather than 10 ms pieces
  // delays no frame and halves the buffers every element up to the encoder handles.
  g_object_set(src, "latency-time", gint64(kCaptureChunkUs), "buffer-time", gint64(kCaptureBufferUs), nullptr);
  if (!id.isEmpty()) {
    g_object_set(src, "device", id.toUtf8().constData(), nullptr);
    markStream(src, CallStreamKeeper::kCaptureKey, id);
  }
  const SourceInfo info = sourceFacts_->of(id);
  // A source fixed at a latency of a second or more hands its audio over in blocks that
  // long, each as it begins, ahead of the sound server's clock (PulseAudio's sine source:
  // 2 s). Stamps smoothed against that clock (the default) make pulsesrc resynchronise by
  // throwing a whole block away: 2 s of silence at the start of every call. Such a
  // source's buffers are stamped from the clock as they come; any other keeps the
  // smoothed stamps, which the echo canceller lines its reference up with.
  if (info.fixedLatency >= kBlockSourceLatencyUs)
    gst_util_set_object_arg(G_OBJECT(src), "slave-method", "re-timestamp");
  // Recorded at the source's own rate, and resampled on our side: the sound server's
  // resampler leaves each fragment a few samples short of the fragment the capture
  // reads, so the capture waits for the next one (with the sine source, the first 2 s).
  if (!info.nullSink.isEmpty()) restartNullSinkWhenRecording(src, info);
  const int rate = info.rate;
  if (rate <= 0) return src;
  GstElement* bin = gst_bin_new(nullptr);
  GstElement* capsf = gst_element_factory_make("capsfilter", nullptr);
  GstCaps* caps = gst_caps_new_simple("audio/x-raw", "rate", G_TYPE_INT, rate, nullptr);
  g_object_set(capsf, "caps", caps, nullptr);
  gst_caps_unref(caps);
  gst_bin_add_many(GST_BIN(bin), src, capsf, nullptr);
  gst_element_link(src, capsf);
  GstPad* out = gst_element_get_static_pad(capsf, "src");
  gst_element_add_pad(bin, gst_ghost_pad_new("src", out));
  gst_object_unref(out);
  return bin;
}

GstElement* GstMediaDevices::makeSink(const QString& id) const {
  if (options_->makeSink) return options_->makeSink(id);
  GstElement* sink = gst_element_factory_make("pulsesink", nullptr);
  if (!sink) return gst_element_factory_make("fakesink", nullptr);
  g_object_set(sink, "buffer-time", gint64(kPlaybackBufferUs), "latency-time", gint64(kPlaybackChunkUs), nullptr);
  // The sink keeps its playback in step with the call's clock (the system clock) by
  // following the clock of its stream, which the server's reports of what it has played
  // make. PipeWire's PulseAudio server reports a stream's position so unevenly that this
  // clock seems to run tens of ms apart from the system clock within a second, though its
  // device does not: the sink then jumps its playback by that much, over and over (a gap
  // in the far end's words each time, and the delay changed). There the stream is played
  // as it comes, at the latency set for it; PulseAudio's reports are kept to.
  if (onPipeWire_.get()) gst_util_set_object_arg(G_OBJECT(sink), "slave-method", "none");
  if (!id.isEmpty()) g_object_set(sink, "device", id.toUtf8().constData(), nullptr);
  markStream(sink, CallStreamKeeper::kPlaybackKey, QStringLiteral("1"));
  return sink;
}

}  // namespace webrtc::gst
