#pragma once
// The microphone's way into a connection's send chain.
//
// The capture runs in a pipeline of its own (a live source added to a running
// pipeline does not start reliably). Its streaming thread hands each buffer to the
// feed, which cuts 20 ms frames and queues them; the feed's own thread applies the
// input gain or mute, encodes them with Opus and pushes the packets through a pad of
// its own into the RTP payloader and webrtcbin.
//
// A sound server hands the capture over in the fragments it grants: 20 ms from most
// microphones, but a whole block (200 ms, 2 s) from a source with a fixed latency.
// Sent as they come, such blocks reach the far end as bursts that its jitter buffer
// drops. So the feed's thread sends at the pace of the audio: a frame that comes
// when the previous one has gone goes at once (a microphone of 20 ms fragments adds no
// delay), the frames of a block go one by one, 20 ms apart, with timestamps that run
// on with the audio. A frame due as it comes is sent from the capture's thread at once
// (a microphone of 20 ms fragments: every frame), without waking the feed's thread.
//
// The feed pushes only while it is open: while the direction lets us send and the
// transport is up. Until DTLS is done webrtcbin holds buffers back by blocking the
// pushing thread. Meanwhile it keeps the newest frame, sent as soon as the transport
// is up (sendHeldSoon), and the frames whose time has not come yet: some sources hand
// over audio ahead of the clock (PulseAudio's sine source gives each block of 2 s as it
// begins), and a capture that starts just before the answer has handed over then all
// it will give for the next seconds. Dropped as stale, they would leave the first
// seconds of the call silent; kept, they go out each at its time. Nothing of the past
// is kept, so nothing plays late.
//
// When a frame is due is counted from the capture's start: each buffer ends where the
// previous one did plus its own length, but never before it arrives (a source that
// stalled, a microphone's past audio) and never further ahead than the burst it came
// in (a source is ahead by one block at most, and a block comes at once).

#include <gst/base/gstadapter.h>
#include <gst/gst.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

struct OpusEncoder;

namespace webrtc::gst {

class CaptureFeed {
 public:
  // What the capture hands over: 48 kHz mono S16.
  static constexpr const char* kCaptureCaps = "audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved";

  // `pipeline` is the connection's pipeline, whose clock stamps the frames.
  explicit CaptureFeed(GstElement* pipeline);
  ~CaptureFeed();
  CaptureFeed(const CaptureFeed&) = delete;
  CaptureFeed& operator=(const CaptureFeed&) = delete;

  // Links to the payloader's sink pad.
  bool linkTo(GstElement* payloader);

  // Whether the direction lets us send.
  void setSending(bool sending) { sending_.store(sending); }
  // DTLS is done: from now on nothing in webrtcbin blocks a push for long. Returns
  // whether it was news.
  bool setTransportUp() { return !transportUp_.exchange(true); }
  // Sends the kept frame now rather than with the next capture (on the feed's thread:
  // right after DTLS webrtcbin may still hold a push for a few milliseconds, which must
  // not be the Qt thread's).
  static void sendHeldSoon(const std::shared_ptr<CaptureFeed>& feed) { feed->wake(); }
  // Gain of the capture (1.0 unchanged); muted sends silence.
  void setGain(double gain, bool muted) {
    gain_.store(float(gain));
    muted_.store(muted);
  }
  // A new capture starts: what the previous one left is dropped.
  void restart() {
    startedAt_.store(gst_element_get_current_running_time(pipeline_));
    restart_.store(true);
  }

  // On the capture's streaming thread.
  void take(GstBuffer* buffer);

  static constexpr int kFrameSamples = 960;  // 20 ms at 48 kHz, one Opus frame

 private:
  struct Frame {
    std::array<gint16, kFrameSamples> pcm;
    bool discont;  // the first after a gap
    GstClockTime end;  // the running time its audio runs to, as the capture counts it
  };
  // Drops the frames whose time is past, but the newest, while closed.
  void dropStale(GstClockTime now);

  bool open() const { return sending_.load() && transportUp_.load(); }
  // Takes the first frame when it may go now, with its timestamp (under the lock).
  bool nextDue(GstClockTime now, Frame& frame, GstClockTime& pts);
  void wake();
  void run();  // the feed's thread
  void send(Frame& frame, GstClockTime pts);
  void announce();
  static gboolean query(GstPad* pad, GstObject* parent, GstQuery* query);

  GstElement* pipeline_;
  GstPad* pad_ = nullptr;
  GstAdapter* adapter_ = nullptr;
  OpusEncoder* encoder_ = nullptr;
  std::atomic<bool> sending_{false};
  std::atomic<bool> transportUp_{false};
  std::atomic<bool> restart_{false};
  std::atomic<GstClockTime> startedAt_{GST_CLOCK_TIME_NONE};  // the running time the capture was asked for
  std::atomic<float> gain_{1.0f};
  std::atomic<bool> muted_{false};
  // The adapter and the queue, shared by the capture's thread and the feed's.
  std::mutex lock_;
  std::condition_variable wakeUp_;
  std::deque<Frame> frames_;
  bool discont_ = true;
  bool stopping_ = false;
  // Where the capture's audio has got to on the running time (see above).
  GstClockTime captureEnd_ = GST_CLOCK_TIME_NONE;
  GstClockTime lastTaken_ = GST_CLOCK_TIME_NONE;  // when the last buffer came
  GstClockTime burst_ = 0;                         // the length of the burst it came in
  // When the next frame may go, and its timestamp when contiguous.
  GstClockTime due_ = 0;
  GstClockTime stamp_ = GST_CLOCK_TIME_NONE;
  // The feed's thread has seen it open (and dropped what went stale before), and has sent
  // since.
  bool wasOpen_ = false;
  bool sentSinceOpen_ = false;
  // A frame is being sent (by either thread, the lock released meanwhile).
  bool busy_ = false;
  // The encoder and the pad: one thread at a time (busy_).
  bool announced_ = false;
  std::thread thread_;
};

}  // namespace webrtc::gst
