/*
 * Finds audio devices through a GStreamer device monitor and builds playback elements for them.
 * Listing, searching by description and the microphone check share one enumeration helper, which
 * initialises GStreamer first and lends each device to a callback. Nothing is cached, so a lookup
 * reflects the devices present at that moment.
 */
#include "platform/call_kit/output_devices.h"

#include <gst/gst.h>

namespace call_kit {
namespace {

void ensureGst() {
  // The static initialiser runs once even when several threads arrive together, so callers may
  // repeat this freely.
  static const bool done = [] {
    gst_init(nullptr, nullptr);
    return true;
  }();
  (void)done;
}

QString take(gchar* s) {
  QString out = QString::fromUtf8(s ? s : "");
  g_free(s);
  return out;
}

QString property(GstDevice* device, const char* key) {
  GstStructure* props = gst_device_get_properties(device);
  if (!props) return {};
  const gchar* v = gst_structure_get_string(props, key);
  QString out = QString::fromUtf8(v ? v : "");
  gst_structure_free(props);
  return out;
}

template <typename F>
void forEachDevice(const char* klass, F&& f) {
  ensureGst();
  GstDeviceMonitor* monitor = gst_device_monitor_new();
  gst_device_monitor_add_filter(monitor, klass, nullptr);
  GList* devices = gst_device_monitor_get_devices(monitor);
  // The device belongs to the list and is released right after the loop; a callback that keeps it
  // must take its own reference.
  for (GList* l = devices; l; l = l->next) f(GST_DEVICE(l->data));
  g_list_free_full(devices, gst_object_unref);
  gst_object_unref(monitor);
}

}  // namespace

QList<OutputDevice> OutputDevices::list() {
  QList<OutputDevice> out;
  forEachDevice("Audio/Sink", [&out](GstDevice* device) {
    OutputDevice d;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(device), "internal-name")) {
      gchar* name = nullptr;
      g_object_get(device, "internal-name", &name, nullptr);
      d.id = take(name);
    }
    d.description = take(gst_device_get_display_name(device));
    // Without an internal name the description stands in, so the id is empty only when both are.
    if (d.id.isEmpty()) d.id = d.description;
    d.isBluetooth = property(device, "device.bus") == QLatin1String("bluetooth");
    // This reference is the one the shared pointer's deleter gives back, once the last copy of the
    // OutputDevice is gone.
    gst_object_ref(device);
    d.device = std::shared_ptr<GstDevice>(device, [](GstDevice* p) { gst_object_unref(p); });
    out.push_back(std::move(d));
  });
  return out;
}

std::optional<OutputDevice> OutputDevices::findByDescription(const QString& description) {
  for (auto& d : list())
    if (d.description == description) return d;
  return std::nullopt;
}

bool OutputDevices::hasInput() {
  bool found = false;
  forEachDevice("Audio/Source", [&found](GstDevice* device) {
    if (property(device, "device.class") != QLatin1String("monitor")) found = true;
  });
  return found;
}

// Tries the chosen device, then PulseAudio, then GStreamer's automatic choice; the result is null
// only when all of them fail, so callers must check it.
GstElement* OutputDevices::makeSink(const std::optional<OutputDevice>& device) {
  ensureGst();
  GstElement* sink = nullptr;
  if (device && device->device) sink = gst_device_create_element(device->device.get(), nullptr);
  if (!sink) sink = gst_element_factory_make("pulsesink", nullptr);
  if (!sink) sink = gst_element_factory_make("autoaudiosink", nullptr);
  if (sink && g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "latency-time")) {
    // Short buffers: a keypad tone must start and stop with the key.
    g_object_set(sink, "latency-time", gint64(10000), "buffer-time", gint64(60000), nullptr);
  }
  return sink;
}

}  // namespace call_kit
