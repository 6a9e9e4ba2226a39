#pragma once
// Capture devices for tests and benchmarks: "tone:<Hz>" is a live sine generator,
// "noise" live pink noise (Opus codes it as it codes speech, a tone it does not).

#include "platform/webrtc/gst/gst_engine.h"

#include <gst/gst.h>

#include <QString>

namespace kqtest {

// 20 ms buffers, as the engine reads a real microphone.
inline GstElement* makeToneSource(const QString& deviceId) {
  if (deviceId == QLatin1String("noise")) {
    GstElement* src = gst_element_factory_make("audiotestsrc", nullptr);
    g_object_set(src, "is-live", TRUE, "wave", 6 /* pink noise */, "volume", 0.1, "samplesperbuffer", 960, nullptr);
    return src;
  }
  if (!deviceId.startsWith(QLatin1String("tone:"))) return nullptr;
  bool ok = false;
  const double freq = deviceId.mid(5).toDouble(&ok);
  if (!ok) return nullptr;
  GstElement* src = gst_element_factory_make("audiotestsrc", nullptr);
  g_object_set(src, "is-live", TRUE, "wave", 0, "freq", freq, "volume", 0.3, "samplesperbuffer", 960, nullptr);
  return src;
}

// An engine on 127.0.0.1 with tone microphones, discarded playback and no device
// monitor: two of them make a call inside one process.
inline webrtc::gst::GstEngineOptions toneEngineOptions() {
  webrtc::gst::GstEngineOptions o;
  o.makeSource = makeToneSource;
  o.makeSink = [](const QString&) { return gst_element_factory_make("fakesink", nullptr); };
  o.localAddresses = {QStringLiteral("127.0.0.1")};
  o.monitorDevices = false;
  return o;
}

}  // namespace kqtest
