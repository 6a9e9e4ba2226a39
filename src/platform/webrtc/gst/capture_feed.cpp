#include "platform/webrtc/gst/capture_feed.h"
#include "platform/webrtc/gst/gst_support.h"

#include <opus/opus.h>
#include <pthread.h>

#include <QDebug>
#include <algorithm>
#include <cmath>
#include <utility>

namespace webrtc::gst {
namespace {

constexpr int kRate = 48000;
constexpr int kFrameSamples = CaptureFeed::kFrameSamples;
constexpr gsize kFrameBytes = kFrameSamples * sizeof(gint16);
constexpr GstClockTime kFrameDuration = GST_SECOND / 50;
constexpr int kMaxPacketBytes = 1276;  // Opus's largest single frame
constexpr const char* kOpusCaps = "audio/x-opus,rate=48000,channels=1,channel-mapping-family=0";
// Frames queued go out one per this, a shade faster than the audio runs, so that what
// a block or a stall left queued drains and the call does not stay late.
constexpr GstClockTime kPace = kFrameDuration * 99 / 100;
// Sent now rather than after a wait this short.
constexpr GstClockTime kEarlyEnough = 2 * GST_MSECOND;
// Buffers that come closer together than this are one burst: a block cut in pieces.
constexpr GstClockTime kSameBurst = 5 * GST_MSECOND;
// Timestamps further than this from the clock start again from it (a discontinuity).
constexpr GstClockTime kMostDrift = 120 * GST_MSECOND;

}  // namespace

// Opus at the usual settings for voice calls: 32 kbit/s constrained VBR, full band,
// 20 ms frames, no DTX, general audio. Complexity 9 is libopus's default and what
// desktop WebRTC stacks send with; 10 buys nothing for this stream (libopus 1.3.1 made
// identical packets at 8, 9 and 10 from tones, noise and a synthetic voice). From 7 up the encoder
// analyses the signal and codes speech in hybrid mode (SILK below 8 kHz, CELT above),
// about four times the work of the CELT-only mode it picks for tones, and the mode
// speech should get at this rate. Our own encoder rather than opusenc: opusenc goes
// through libopus's multistream calls, which ask the CPU for its features (cpuid) on
// every frame, a trap to the hypervisor on a virtual desktop.
CaptureFeed::CaptureFeed(GstElement* pipeline) : pipeline_(pipeline), adapter_(gst_adapter_new()) {
  int error = OPUS_OK;
  encoder_ = opus_encoder_create(kRate, 1, OPUS_APPLICATION_AUDIO, &error);
  if (encoder_) {
    opus_encoder_ctl(encoder_, OPUS_SET_BITRATE(32000));
    opus_encoder_ctl(encoder_, OPUS_SET_COMPLEXITY(9));
    opus_encoder_ctl(encoder_, OPUS_SET_VBR(1));
    opus_encoder_ctl(encoder_, OPUS_SET_VBR_CONSTRAINT(1));
    opus_encoder_ctl(encoder_, OPUS_SET_BANDWIDTH(OPUS_BANDWIDTH_FULLBAND));
  } else {
    qWarning() << "webrtc: no Opus encoder:" << opus_strerror(error);
  }
  pad_ = gst_pad_new("capture", GST_PAD_SRC);
  gst_pad_set_query_function(pad_, &CaptureFeed::query);
  gst_pad_set_event_function(pad_, [](GstPad*, GstObject*, GstEvent* event) -> gboolean {
    gst_event_unref(event);  // upstream events (latency, reconfigure) need nothing from a live capture
    return TRUE;
  });
  gst_pad_set_active(pad_, TRUE);
  thread_ = std::thread([this] { run(); });
  // Named, so that a profile or a thread listing tells the encoder's work from the rest.
  pthread_setname_np(thread_.native_handle(), "capturefeed");
}

CaptureFeed::~CaptureFeed() {
  {
    std::lock_guard lock(lock_);
    stopping_ = true;
  }
  wakeUp_.notify_one();
  thread_.join();
  gst_pad_set_active(pad_, FALSE);
  if (GstPad* peer = gst_pad_get_peer(pad_)) {
    gst_pad_unlink(pad_, peer);
    gst_object_unref(peer);
  }
  gst_object_unref(pad_);
  g_object_unref(adapter_);
  if (encoder_) opus_encoder_destroy(encoder_);
}

bool CaptureFeed::linkTo(GstElement* payloader) {
  GstPad* sink = gst_element_get_static_pad(payloader, "sink");
  const bool linked = sink && gst_pad_link(pad_, sink) == GST_PAD_LINK_OK;
  if (sink) gst_object_unref(sink);
  return linked && encoder_;
}

void CaptureFeed::take(GstBuffer* buffer) {
  const GstClockTime now = gst_element_get_current_running_time(pipeline_);
  {
    std::unique_lock lock(lock_);
    if (restart_.exchange(false)) {
      gst_adapter_clear(adapter_);
      frames_.clear();
      discont_ = true;
      captureEnd_ = GST_CLOCK_TIME_NONE;
      lastTaken_ = GST_CLOCK_TIME_NONE;
    }
    const GstClockTime length = gst_util_uint64_scale(gst_buffer_get_size(buffer), GST_SECOND, kRate * sizeof(gint16));
    if (GST_CLOCK_TIME_IS_VALID(now)) {
      // A block comes as a burst of buffers (the processing before us cuts it in pieces).
      const bool inBurst = GST_CLOCK_TIME_IS_VALID(lastTaken_) && now < lastTaken_ + kSameBurst;
      burst_ = inBurst ? burst_ + length : length;
      lastTaken_ = now;
      // The first buffer counts from the moment the capture was asked for.
      const GstClockTime from = GST_CLOCK_TIME_IS_VALID(captureEnd_) ? captureEnd_ : startedAt_.load();
      const GstClockTime end = GST_CLOCK_TIME_IS_VALID(from) ? from + length : now;
      captureEnd_ = std::clamp(end, now, now + burst_);
    }
    gst_adapter_push(adapter_, gst_buffer_ref(buffer));
    while (gst_adapter_available(adapter_) >= kFrameBytes) {
      Frame frame;
      gst_adapter_copy(adapter_, frame.pcm.data(), 0, kFrameBytes);
      gst_adapter_flush(adapter_, kFrameBytes);
      frame.discont = std::exchange(discont_, false);
      // Ends where the capture has got to, less what is still waiting behind it.
      const GstClockTime behind =
          gst_util_uint64_scale(gst_adapter_available(adapter_), GST_SECOND, kRate * sizeof(gint16));
      frame.end = GST_CLOCK_TIME_IS_VALID(captureEnd_) && captureEnd_ > behind ? captureEnd_ - behind : 0;
      frames_.push_back(frame);
    }
    if (!open()) dropStale(now);
    // A frame due now goes from here, on the capture's thread, as it comes: handed to the
    // feed's thread it would cost a wake-up and a hand-over for every frame of the call.
    // Only once the feed's thread has sent since the transport came up (its first sends
    // may wait in webrtcbin a moment) and while it is not sending itself.
    Frame frame;
    GstClockTime pts = GST_CLOCK_TIME_NONE;
    while (sentSinceOpen_ && open() && !busy_ && GST_CLOCK_TIME_IS_VALID(now) && nextDue(now, frame, pts)) {
      busy_ = true;
      lock.unlock();
      send(frame, pts);
      lock.lock();
      busy_ = false;
    }
    if (frames_.empty()) return;
  }
  wakeUp_.notify_one();
}

void CaptureFeed::dropStale(GstClockTime now) {
  if (!GST_CLOCK_TIME_IS_VALID(now)) return;
  const auto firstDue = std::find_if(frames_.begin(), frames_.end(), [now](const Frame& f) { return f.end > now; });
  const auto keepFrom = firstDue == frames_.end() && !frames_.empty() ? frames_.end() - 1 : firstDue;
  if (keepFrom == frames_.begin()) return;
  frames_.erase(frames_.begin(), keepFrom);
  frames_.front().discont = true;
}

void CaptureFeed::wake() {
  { std::lock_guard lock(lock_); }
  wakeUp_.notify_one();
}

bool CaptureFeed::nextDue(GstClockTime now, Frame& frame, GstClockTime& pts) {
  if (frames_.empty() || due_ > now + kEarlyEnough) return false;
  frame = frames_.front();
  frames_.pop_front();
  // Late by more than a frame: the next may follow at once, so a stall is made up.
  due_ = std::max(due_, now > kFrameDuration ? now - kFrameDuration : 0) + kPace;
  // Stamps run on with the audio; they start again from the clock after a gap, or
  // when they have drifted from it.
  const GstClockTimeDiff drift = GST_CLOCK_TIME_IS_VALID(stamp_) ? GST_CLOCK_DIFF(now, stamp_) : 0;
  if (frame.discont || !GST_CLOCK_TIME_IS_VALID(stamp_) || std::abs(drift) > GstClockTimeDiff(kMostDrift)) {
    frame.discont = true;
    stamp_ = now;
  }
  pts = stamp_;
  stamp_ += kFrameDuration;
  return true;
}

void CaptureFeed::run() {
  std::unique_lock lock(lock_);
  while (!stopping_) {
    if (frames_.empty() || !open() || busy_) {
      if (!open()) wasOpen_ = sentSinceOpen_ = false;
      wakeUp_.wait(lock);
      continue;
    }
    const GstClockTime now = gst_element_get_current_running_time(pipeline_);
    if (!GST_CLOCK_TIME_IS_VALID(now)) {
      wakeUp_.wait_for(lock, std::chrono::milliseconds(5));
      continue;
    }
    // What was kept while closed and whose time passed meanwhile is not sent late.
    if (!std::exchange(wasOpen_, true)) dropStale(now);
    Frame frame;
    GstClockTime pts = GST_CLOCK_TIME_NONE;
    if (!nextDue(now, frame, pts)) {
      wakeUp_.wait_for(lock, std::chrono::nanoseconds(due_ - now));
      continue;
    }
    // The push may wait in webrtcbin a moment: the capture must not wait with it.
    busy_ = true;
    lock.unlock();
    send(frame, pts);
    lock.lock();
    busy_ = false;
    sentSinceOpen_ = true;
  }
}

void CaptureFeed::send(Frame& frame, GstClockTime pts) {
  gint16* pcm = frame.pcm.data();
  if (muted_.load()) {
    std::fill(pcm, pcm + kFrameSamples, gint16(0));
  } else if (const float gain = gain_.load(); gain != 1.0f) {
    for (int i = 0; i < kFrameSamples; ++i)
      pcm[i] = gint16(std::clamp(std::lround(float(pcm[i]) * gain), -32768L, 32767L));
  }
  unsigned char packet[kMaxPacketBytes];
  const int size = opus_encode(encoder_, pcm, kFrameSamples, packet, kMaxPacketBytes);
  if (size <= 0) return;
  GstBuffer* out = gst_buffer_new_memdup(packet, gsize(size));
  GST_BUFFER_PTS(out) = pts;
  GST_BUFFER_DURATION(out) = kFrameDuration;
  if (frame.discont) GST_BUFFER_FLAG_SET(out, GST_BUFFER_FLAG_DISCONT);
  if (!announced_) announce();
  gst_pad_push(pad_, out);  // a refusal (flushing, not linked) drops the frame
}

// The stream's sticky events go with the first packet, once the chain plays: pushed
// into pads that are not active yet, they would be lost.
void CaptureFeed::announce() {
  announced_ = true;
  // (gst_pad_create_stream_id wants a parent element; this pad has none.)
  gchar* id = g_strdup_printf("kqcapture%08x%08x", g_random_int(), g_random_int());
  GstEvent* start = gst_event_new_stream_start(id);
  g_free(id);
  gst_event_set_group_id(start, gst_util_group_id_next());
  gst_pad_push_event(pad_, start);
  GstCaps* caps = gst_caps_from_string(kOpusCaps);
  gst_pad_push_event(pad_, gst_event_new_caps(caps));
  gst_caps_unref(caps);
  GstSegment segment;
  gst_segment_init(&segment, GST_FORMAT_TIME);
  gst_pad_push_event(pad_, gst_event_new_segment(&segment));
}

gboolean CaptureFeed::query(GstPad*, GstObject*, GstQuery* q) {
  switch (GST_QUERY_TYPE(q)) {
    case GST_QUERY_LATENCY:
      // Live, and stamped when taken: nothing downstream need wait for it.
      gst_query_set_latency(q, TRUE, 0, GST_CLOCK_TIME_NONE);
      return TRUE;
    case GST_QUERY_CAPS:
      answerCapsQuery(q, gst_caps_from_string(kOpusCaps));
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace webrtc::gst
