#pragma once
// A far end whose audio marks time, and what a recording of its playback shows.
//
// The signal never falls silent: a steady 440 Hz tone, and every 500 ms a burst of
// 1.5 kHz five times as loud for 50 ms. Where each burst begins in a recording of the
// speakers gives the delay at which the call was played at that moment (against the
// first burst's, as the bursts were sent exactly 500 ms apart); a 10 ms window of the
// recording that is quiet is a gap in the far end's audio.

#include <gst/gst.h>

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kqtest::marked {

constexpr int kRate = 48000;
constexpr int64_t kPeriod = kRate / 2;  // a burst every 500 ms
constexpr int64_t kBurst = kRate / 20;  // 50 ms long
constexpr double kToneLevel = 0.1;
constexpr double kBurstLevel = 0.5;

inline float sampleAt(int64_t n) {
  const double t = double(n) / kRate;
  if (n % kPeriod < kBurst) return float(kBurstLevel * std::sin(2 * M_PI * 1500 * t));
  return float(kToneLevel * std::sin(2 * M_PI * 440 * t));
}

// A live microphone of that signal, in 20 ms buffers as the engine reads a real one.
inline GstElement* makeSource() {
  GstElement* bin = gst_bin_new(nullptr);
  GstElement* src = gst_element_factory_make("audiotestsrc", nullptr);
  GstElement* capsf = gst_element_factory_make("capsfilter", nullptr);
  g_object_set(src, "is-live", TRUE, "wave", 4 /* silence */, "samplesperbuffer", 960, nullptr);
  GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "F32LE", "rate", G_TYPE_INT, kRate,
                                      "channels", G_TYPE_INT, 1, "layout", G_TYPE_STRING, "interleaved", nullptr);
  g_object_set(capsf, "caps", caps, nullptr);
  gst_caps_unref(caps);
  gst_bin_add_many(GST_BIN(bin), src, capsf, nullptr);
  gst_element_link(src, capsf);
  GstPad* out = gst_element_get_static_pad(capsf, "src");
  gst_pad_add_probe(
      out, GST_PAD_PROBE_TYPE_BUFFER,
      [](GstPad*, GstPadProbeInfo* info, gpointer data) -> GstPadProbeReturn {
        auto* next = static_cast<int64_t*>(data);
        GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
        // The source's silence is marked as a gap, which the elements after it skip.
        GST_BUFFER_FLAG_UNSET(buffer, GST_BUFFER_FLAG_GAP);
        GstMapInfo map;
        if (gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
          auto* f = reinterpret_cast<float*>(map.data);
          for (size_t i = 0; i < map.size / sizeof(float); ++i) f[i] = sampleAt((*next)++);
          gst_buffer_unmap(buffer, &map);
        }
        return GST_PAD_PROBE_OK;
      },
      new int64_t(0), [](gpointer data) { delete static_cast<int64_t*>(data); });
  gst_element_add_pad(bin, gst_ghost_pad_new("src", out));
  gst_object_unref(out);
  return bin;
}

// What a recording (mono, kRate) of the speakers shows.
struct Played {
  int64_t firstSound = -1;            // the first sample of the far end's audio
  std::vector<int64_t> onsets;        // where each burst begins
  std::vector<double> delayMs;        // each burst's delay less the first burst's
  std::vector<int64_t> silentWindows; // the quiet 10 ms windows from 1 s after the first sound on

  // The spread of the delay over the bursts from `fromMs` after the first sound on.
  double spreadMs(int64_t fromMs = 1000) const {
    double lo = 1e9, hi = -1e9;
    for (size_t i = 0; i < onsets.size(); ++i) {
      if (onsets[i] < firstSound + fromMs * kRate / 1000) continue;
      lo = std::min(lo, delayMs[i]);
      hi = std::max(hi, delayMs[i]);
    }
    return hi >= lo ? hi - lo : 0.0;
  }
  // The delay of the last burst less that of the first from `fromMs` on.
  double growthMs(int64_t fromMs = 1000) const {
    for (size_t i = 0; i < onsets.size(); ++i)
      if (onsets[i] >= firstSound + fromMs * kRate / 1000) return delayMs.back() - delayMs[i];
    return 0.0;
  }
};

inline double rmsOf(const std::vector<float>& s, int64_t from, int64_t n) {
  double sum = 0;
  for (int64_t i = from; i < from + n; ++i) sum += double(s[size_t(i)]) * s[size_t(i)];
  return std::sqrt(sum / double(n));
}

// The span checked for gaps ends with the last burst: the call's end may fall anywhere
// after it.
inline Played analyse(const std::vector<float>& s) {
  Played p;
  const int64_t size = int64_t(s.size());
  constexpr int64_t kMs = kRate / 1000;
  // The tone's RMS is 0.07, a burst's 0.35.
  constexpr double kSound = 0.02, kLoud = 0.2;
  for (int64_t i = 0; i + kMs <= size; i += kMs)
    if (rmsOf(s, i, kMs) >= kSound) {
      p.firstSound = i;
      break;
    }
  if (p.firstSound < 0) return p;
  for (int64_t i = p.firstSound; i + kMs <= size; i += kMs) {
    if (rmsOf(s, i, kMs) < kLoud) continue;
    // Loud after at least 300 ms without: a burst begins in this millisecond.
    if (p.onsets.empty() || i - p.onsets.back() > kRate * 3 / 10) {
      int64_t at = i;
      while (at < i + kMs && std::fabs(s[size_t(at)]) < kLoud) ++at;
      p.onsets.push_back(at);
    }
  }
  for (int64_t at : p.onsets) {
    const double periods = std::round(double(at - p.onsets.front()) / double(kPeriod));
    p.delayMs.push_back(double(at - p.onsets.front() - int64_t(periods) * kPeriod) * 1000.0 / kRate);
  }
  if (p.onsets.empty()) return p;
  constexpr int64_t kWindow = kRate / 100;
  for (int64_t w = p.firstSound + kRate; w + kWindow <= p.onsets.back(); w += kWindow)
    if (rmsOf(s, w, kWindow) < kSound) p.silentWindows.push_back(w);
  return p;
}

}  // namespace kqtest::marked
