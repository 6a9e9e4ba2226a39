#pragma once
// The microphone's way into a connection's send chain.
//
// The capture runs in a pipeline of its own (a live source added to a running
// pipeline does not start reliably). Its streaming thread hands each buffer to the
// feed, which cuts 20 ms frames, applies the input gain or mute, encodes them with
// Opus and pushes the packets through a pad of its own into the RTP payloader and
// webrtcbin: one thread per frame from the microphone to the socket, no queue.
//
// The feed pushes only while it is open: while the direction lets us send and the
// transport is up. Until DTLS is done webrtcbin holds buffers back by blocking the
// pushing thread, and a capture blocked there could not be stopped. Meanwhile it
// keeps the newest frame, sent as soon as the transport is up (sendHeldSoon).

#include <gst/base/gstadapter.h>
#include <gst/gst.h>

#include <atomic>
#include <memory>
#include <mutex>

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
  // Sends the kept frame now rather than with the next capture, on a GStreamer pool
  // thread: right after DTLS webrtcbin may still hold a push for a few milliseconds,
  // which must not be the Qt thread's.
  static void sendHeldSoon(const std::shared_ptr<CaptureFeed>& feed);
  // Gain of the capture (1.0 unchanged); muted sends silence.
  void setGain(double gain, bool muted) {
    gain_.store(float(gain));
    muted_.store(muted);
  }
  // A new capture starts: what the previous one left is dropped.
  void restart() { restart_.store(true); }

  // On the capture's streaming thread.
  void take(GstBuffer* buffer);

 private:
  bool open() const { return sending_.load() && transportUp_.load(); }
  void sendFrames();  // under lock_
  void send(gint16* pcm, GstClockTime pts);
  void announce();
  static gboolean query(GstPad* pad, GstObject* parent, GstQuery* query);

  GstElement* pipeline_;
  GstPad* pad_ = nullptr;
  GstAdapter* adapter_ = nullptr;
  OpusEncoder* encoder_ = nullptr;
  std::atomic<bool> sending_{false};
  std::atomic<bool> transportUp_{false};
  std::atomic<bool> restart_{false};
  std::atomic<float> gain_{1.0f};
  std::atomic<bool> muted_{false};
  // The frames, the encoder and the pad: the capture thread's, but for the kept frame
  // sendHeldSoon() sends.
  std::mutex lock_;
  bool discont_ = true;
  bool announced_ = false;
};

}  // namespace webrtc::gst
