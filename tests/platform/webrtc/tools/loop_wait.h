#pragma once
// Waiting on the Qt loop for the audio tests and benchmarks: until a condition holds,
// or while an app sink collects what it hears.

#include <gst/app/gstappsink.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <chrono>
#include <functional>
#include <utility>
#include <vector>

namespace kqtest {

// Runs the loop until `done` holds (true) or `timeoutMs` passed (false). Each round
// processes events for at most `processMs` and then sleeps `pause`.
inline bool spinUntil(const std::function<bool()>& done, int timeoutMs, int processMs = 20,
                      std::chrono::microseconds pause = std::chrono::milliseconds(5)) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, processMs);
    QThread::usleep(static_cast<unsigned long>(pause.count()));
  }
  return true;
}

// The mono float samples `appsink` hands over during `ms`, keeping the loop running; with
// `arrivals`, also how many had come by when (ms from the call).
inline std::vector<float> pullSamples(GstElement* appsink, int ms,
                                      std::vector<std::pair<qint64, size_t>>* arrivals = nullptr) {
  std::vector<float> samples;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    GstSample* s = gst_app_sink_try_pull_sample(GST_APP_SINK(appsink), 20 * GST_MSECOND);
    if (!s) continue;
    GstMapInfo map;
    GstBuffer* b = gst_sample_get_buffer(s);
    if (gst_buffer_map(b, &map, GST_MAP_READ)) {
      const auto* f = reinterpret_cast<const float*>(map.data);
      samples.insert(samples.end(), f, f + map.size / sizeof(float));
      gst_buffer_unmap(b, &map);
    }
    gst_sample_unref(s);
    if (arrivals) arrivals->emplace_back(t.elapsed(), samples.size());
  }
  return samples;
}

}  // namespace kqtest
