#pragma once
// Playback collected for analysis instead of being heard: an appsink that keeps
// the decoded samples (48 kHz mono float) while asked to.

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <mutex>
#include <vector>

namespace kqtest {

// What one engine played, collected while asked to.
struct Playback {
  std::mutex mutex;
  bool collecting = false;
  std::vector<float> samples;

  // Starts a fresh window of what is played.
  void start() {
    std::lock_guard lock(mutex);
    samples.clear();
    collecting = true;
  }
  // Ends the window and hands over what it collected.
  std::vector<float> stop() {
    std::lock_guard lock(mutex);
    collecting = false;
    std::vector<float> out;
    out.swap(samples);
    return out;
  }
};

inline GstElement* collectingSink(Playback* playback) {
  GstElement* sink = gst_element_factory_make("appsink", nullptr);
  GstCaps* caps = gst_caps_from_string("audio/x-raw,format=F32LE,rate=48000,channels=1,layout=interleaved");
  g_object_set(sink, "caps", caps, "sync", FALSE, nullptr);
  gst_caps_unref(caps);
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = [](GstAppSink* appsink, gpointer data) -> GstFlowReturn {
    auto* p = static_cast<Playback*>(data);
    GstSample* sample = gst_app_sink_pull_sample(appsink);
    if (!sample) return GST_FLOW_OK;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      const auto* f = reinterpret_cast<const float*>(map.data);
      std::lock_guard lock(p->mutex);
      if (p->collecting) p->samples.insert(p->samples.end(), f, f + map.size / sizeof(float));
      gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
  };
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, playback, nullptr);
  return sink;
}

}  // namespace kqtest
