// The microphone's frames while the transport is not up yet. Some sources hand over
// their audio ahead of time in blocks (PulseAudio's sine source: each 2 s block as it
// begins), so a call's capture may have the audio of its first seconds before DTLS is
// done: what is still to come must go out, each frame at its time, and what is past
// must not go out late in a burst.

#include "platform/webrtc/gst/capture_feed.h"

#include <gst/app/gstappsink.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using webrtc::gst::CaptureFeed;

constexpr int kSamplesPerMs = 48;

// The packets the feed pushed, by when they came (ms on the test's clock) and on which
// thread.
struct Arrivals {
  std::mutex lock;
  std::vector<qint64> at;
  std::vector<std::thread::id> on;
  QElapsedTimer clock;
};

// A pipeline whose appsink records what the feed pushes into it.
struct Recorder {
  GstElement* pipeline = nullptr;
  GstElement* sink = nullptr;
  Arrivals arrivals;
  Recorder() {
    gst_init(nullptr, nullptr);
    pipeline = gst_pipeline_new(nullptr);
    sink = gst_element_factory_make("appsink", nullptr);
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add(GST_BIN(pipeline), sink);
    arrivals.clock.start();
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink* s, gpointer data) -> GstFlowReturn {
      auto* a = static_cast<Arrivals*>(data);
      if (GstSample* sample = gst_app_sink_pull_sample(s)) gst_sample_unref(sample);
      std::lock_guard guard(a->lock);
      a->at.push_back(a->clock.elapsed());
      a->on.push_back(std::this_thread::get_id());
      return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, &arrivals, nullptr);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
  }
  ~Recorder() {
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
  }
};

// A microphone read in 20 ms fragments, once the transport is up: each frame goes out as
// it is taken, from the capture's own thread (no hand-over to another thread, no wake-up),
// all but the first after the opening.
TEST(CaptureFeedWhileOpen, AFrameDueAsItComesGoesOutAtOnceFromTheCapturesThread) {
  Recorder r;
  QThread::msleep(50);
  auto feed = std::make_shared<CaptureFeed>(r.pipeline);
  ASSERT_TRUE(feed->linkTo(r.sink));
  feed->setSending(true);
  ASSERT_TRUE(feed->setTransportUp());
  feed->restart();
  std::vector<gint16> piece(20 * kSamplesPerMs, 0);
  std::thread::id capture;
  std::thread microphone([&] {
    capture = std::this_thread::get_id();
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < 25; ++i) {
      GstBuffer* buffer = gst_buffer_new_memdup(piece.data(), piece.size() * sizeof(gint16));
      feed->take(buffer);
      gst_buffer_unref(buffer);
      next += std::chrono::milliseconds(20);
      std::this_thread::sleep_until(next);
    }
  });
  microphone.join();
  QThread::msleep(100);
  std::lock_guard guard(r.arrivals.lock);
  ASSERT_EQ(r.arrivals.on.size(), 25u);
  for (size_t i = 1; i < r.arrivals.on.size(); ++i)
    EXPECT_EQ(r.arrivals.on[i], capture) << "frame " << i << " was handed to another thread";
}

TEST(CaptureFeedWhileTheTransportIsDown, AudioStillToComeGoesOutAtItsTimeAndThePastIsNotSentLate) {
  gst_init(nullptr, nullptr);
  GstElement* pipeline = gst_pipeline_new(nullptr);
  GstElement* sink = gst_element_factory_make("appsink", nullptr);
  ASSERT_TRUE(sink);
  g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
  gst_bin_add(GST_BIN(pipeline), sink);
  Arrivals arrivals;
  arrivals.clock.start();
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = [](GstAppSink* s, gpointer data) -> GstFlowReturn {
    auto* a = static_cast<Arrivals*>(data);
    if (GstSample* sample = gst_app_sink_pull_sample(s)) gst_sample_unref(sample);
    std::lock_guard guard(a->lock);
    a->at.push_back(a->clock.elapsed());
    return GST_FLOW_OK;
  };
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, &arrivals, nullptr);
  ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  QThread::msleep(50);

  {
    auto feed = std::make_shared<CaptureFeed>(pipeline);
    ASSERT_TRUE(feed->linkTo(sink));
    feed->setSending(true);
    feed->restart();
    // A block of 2 s handed over at once, in the 20 ms pieces a capture reads.
    const qint64 handedAt = arrivals.clock.elapsed();
    std::vector<gint16> piece(20 * kSamplesPerMs);
    for (size_t i = 0; i < piece.size(); ++i) piece[i] = gint16(8000 * ((i / 24) % 2 ? 1 : -1));
    for (int i = 0; i < 100; ++i) {
      GstBuffer* buffer = gst_buffer_new_memdup(piece.data(), piece.size() * sizeof(gint16));
      feed->take(buffer);
      gst_buffer_unref(buffer);
    }
    // DTLS is done 300 ms into the block.
    QThread::msleep(300);
    const qint64 openedAt = arrivals.clock.elapsed();
    ASSERT_TRUE(feed->setTransportUp());
    CaptureFeed::sendHeldSoon(feed);
    QThread::msleep(2000 - (openedAt - handedAt) + 300);

    std::lock_guard guard(arrivals.lock);
    const auto within = [&](qint64 from, qint64 to) {
      return std::count_if(arrivals.at.begin(), arrivals.at.end(), [&](qint64 t) { return t >= from && t < to; });
    };
    EXPECT_EQ(within(0, openedAt), 0) << "sent before the transport was up";
    // The rest of the block, 1.7 s of it, one frame per 20 ms: about 85 frames, none of
    // the 15 whose time had passed.
    const qint64 rest = 2000 - (openedAt - handedAt);
    const auto sent = within(openedAt, openedAt + rest + 200);
    EXPECT_GE(sent, rest / 20 - 5) << "of the " << rest << " ms of the block still to come";
    EXPECT_LE(sent, rest / 20 + 3) << "the past went out too";
    // Each 100 ms from the opening carries about five frames: no burst of the past.
    for (qint64 t = openedAt; t + 100 <= openedAt + rest - 100; t += 100) {
      const auto n = within(t, t + 100);
      EXPECT_GE(n, 3) << "at " << (t - openedAt) << " ms after the transport came up";
      EXPECT_LE(n, 7) << "at " << (t - openedAt) << " ms after the transport came up";
    }
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
}

}  // namespace
