#include "platform/webrtc/gst/gst_media_devices.h"

#include <QDebug>

#include <thread>

namespace webrtc::gst {
namespace {

constexpr gint64 kCaptureChunkUs = 20000;
// Room for what the server hands over at once. It grants the fragment it can (a source
// with a fixed latency sends its whole block, 200 ms or 2 s) and never more than this
// buffer: one no larger than the fragment drops the rest of every block.
constexpr gint64 kCaptureBufferUs = 5000000;

// Playback buffered for a call: the sound server holds 40 ms of the far end's audio, in
// 10 ms pieces (the sink's default, 200 ms, made the server hold about 110 ms, a third of
// a round trip's budget of 300 ms). The jitter buffer before it already evens out the
// network; this only has to cover the server's own scheduling.
constexpr gint64 kPlaybackBufferUs = 40000;
constexpr gint64 kPlaybackChunkUs = 10000;

bool isDefaultId(const QString& id) { return id.isEmpty() || id == QLatin1String("default"); }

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

}  // namespace

GstMediaDevices::GstMediaDevices(std::shared_ptr<const GstEngineOptions> options)
    : options_(std::move(options)), relay_(std::make_shared<Relay>(this)) {
  // The library's start (a plug-in registry scan on a user's first start) and the device
  // providers' (a connection to the sound server each) take from tens to hundreds of ms:
  // on a thread of their own, so that the engine is made on the event loop without
  // waiting. The first use of the monitor waits for it.
  auto made = std::make_shared<std::promise<GstDeviceMonitor*>>();
  monitor_ = made->get_future().share();
  std::thread([made, options = options_, relay = relay_] {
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
  const QString resolved = resolveInput(constraints.deviceId);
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
  if (!id.isEmpty()) g_object_set(src, "device", id.toUtf8().constData(), nullptr);
  return src;
}

GstElement* GstMediaDevices::makeSink(const QString& id) const {
  if (options_->makeSink) return options_->makeSink(id);
  GstElement* sink = gst_element_factory_make("pulsesink", nullptr);
  if (!sink) return gst_element_factory_make("fakesink", nullptr);
  g_object_set(sink, "buffer-time", gint64(kPlaybackBufferUs), "latency-time", gint64(kPlaybackChunkUs), nullptr);
  if (!id.isEmpty()) g_object_set(sink, "device", id.toUtf8().constData(), nullptr);
  return sink;
}

}  // namespace webrtc::gst
