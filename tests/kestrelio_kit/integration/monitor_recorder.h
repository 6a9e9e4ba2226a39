#pragma once
// Records what plays on a PulseAudio sink, from its monitor, into one growing
// buffer (48 kHz mono float) while the test goes on, and reads sounds out of it:
// the level of given frequencies in short windows, and the on/off runs of a tone.

#include "tools/tone_analysis.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <QElapsedTimer>
#include <QString>
#include <QThread>
#include <mutex>
#include <vector>

namespace kqtest {

class MonitorRecorder {
 public:
  static constexpr int kRate = 48000;

  explicit MonitorRecorder(const QString& sink) {
    gst_init(nullptr, nullptr);
    // A deep buffer: on a loaded machine a 20 ms one overruns, and the samples it
    // drops shorten the recorded runs the cadence checks time.
    const QString description =
        QStringLiteral("pulsesrc device=%1.monitor buffer-time=1000000 latency-time=5000 ! audioconvert ! audioresample ! "
                       "audio/x-raw,format=F32LE,rate=48000,channels=1 ! appsink name=out sync=false emit-signals=false")
            .arg(sink);
    GError* error = nullptr;
    pipeline_ = gst_parse_launch(description.toUtf8().constData(), &error);
    if (error) g_error_free(error);
    if (!pipeline_) return;
    GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline_), "out");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink* sink, gpointer data) -> GstFlowReturn {
      auto* self = static_cast<MonitorRecorder*>(data);
      GstSample* sample = gst_app_sink_pull_sample(sink);
      if (!sample) return GST_FLOW_OK;
      GstBuffer* buffer = gst_sample_get_buffer(sample);
      GstMapInfo map;
      if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        const auto* f = reinterpret_cast<const float*>(map.data);
        std::lock_guard lock(self->mutex_);
        self->samples_.insert(self->samples_.end(), f, f + map.size / sizeof(float));
        gst_buffer_unmap(buffer, &map);
      }
      gst_sample_unref(sample);
      return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(out), &callbacks, this, nullptr);
    gst_object_unref(out);
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
  }
  ~MonitorRecorder() { stop(); }

  bool ok() const { return pipeline_ != nullptr; }

  // Waits until the monitor delivers samples (the capture is running).
  bool waitRunning(int timeoutMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
      if (size() > kRate / 10) return true;
      QThread::msleep(10);
    }
    return false;
  }

  void stop() {
    if (!pipeline_) return;
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
    pipeline_ = nullptr;
  }

  size_t size() const {
    std::lock_guard lock(mutex_);
    return samples_.size();
  }
  std::vector<float> samples(size_t from = 0) const {
    std::lock_guard lock(mutex_);
    if (from >= samples_.size()) return {};
    return std::vector<float>(samples_.begin() + long(from), samples_.end());
  }

 private:
  GstElement* pipeline_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<float> samples_;
};

// The level of each frequency in consecutive windows of `windowMs`.
inline std::vector<double> envelope(const std::vector<float>& s, double frequency, int windowMs = 20) {
  const size_t n = size_t(MonitorRecorder::kRate) * windowMs / 1000;
  std::vector<double> out;
  for (size_t i = 0; i + n <= s.size(); i += n)
    out.push_back(goertzelAmplitude(std::vector<float>(s.begin() + long(i), s.begin() + long(i + n)), frequency,
                                    MonitorRecorder::kRate));
  return out;
}

// Runs of a tone being on (true) or off, as (on, length in ms), with the leading
// silence before the first onset dropped. The last run may be cut off.
struct Run {
  bool on;
  int ms;
};
// A single window that breaks a run (a scheduling hiccup of the loaded test
// machine's sound server) is read as part of it; no pattern has a 20 ms step.
inline std::vector<Run> runs(const std::vector<double>& env, double threshold, int windowMs = 20) {
  std::vector<Run> out;
  bool started = false;
  for (size_t i = 0; i < env.size(); ++i) {
    bool on = env[i] > threshold;
    if (i > 0 && i + 1 < env.size() && (env[i - 1] > threshold) == (env[i + 1] > threshold)) on = env[i - 1] > threshold;
    if (!started && !on) continue;
    started = true;
    if (out.empty() || out.back().on != on)
      out.push_back({on, windowMs});
    else
      out.back().ms += windowMs;
  }
  return out;
}

inline std::string describe(const std::vector<Run>& rs) {
  std::string s;
  for (const auto& r : rs) s += (r.on ? "on " : "off ") + std::to_string(r.ms) + "ms, ";
  return s;
}

// The first sample index (from `from`) at which the frequency's level in a 5 ms
// window rises above the threshold, or -1.
inline long firstToneSample(const std::vector<float>& s, double frequency, double threshold, size_t from = 0) {
  const size_t n = MonitorRecorder::kRate / 200;
  for (size_t i = from; i + n <= s.size(); i += n / 2)
    if (goertzelAmplitude(std::vector<float>(s.begin() + long(i), s.begin() + long(i + n)), frequency,
                          MonitorRecorder::kRate) > threshold)
      return long(i);
  return -1;
}

}  // namespace kqtest
