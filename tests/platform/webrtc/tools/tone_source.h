#pragma once
// Capture devices for tests and benchmarks: "tone:<Hz>" is a live sine generator.

#include <gst/gst.h>

#include <QString>

namespace kqtest {

inline GstElement* makeToneSource(const QString& deviceId) {
  if (!deviceId.startsWith(QLatin1String("tone:"))) return nullptr;
  bool ok = false;
  const double freq = deviceId.mid(5).toDouble(&ok);
  if (!ok) return nullptr;
  GstElement* src = gst_element_factory_make("audiotestsrc", nullptr);
  g_object_set(src, "is-live", TRUE, "wave", 0, "freq", freq, "volume", 0.3, "samplesperbuffer", 480, nullptr);
  return src;
}

}  // namespace kqtest
