// The far end's audio is played with one latency from its first sample to the last: a
// call between two engines of this process, the answerer playing through the call's own
// PulseAudio sink (as the program makes it) on a private server. A sink that starts
// playing at one latency and is told another a moment later finds itself that much early
// and resynchronises: 50 ms of silence in the far end's first words, though no sample is
// missing and no packet late.

#include "platform/webrtc/gst/gst_engine.h"
#include "platform/webrtc/gst/gst_media_devices.h"
#include "pulse_server.h"
#include "tools/direct_call.h"
#include "tools/loop_wait.h"
#include "tools/tone_source.h"

#include "core/coro/lifetime.h"
#include "core/time/clock.h"

#include <gst/base/gstbasesink.h>
#include <gtest/gtest.h>

#include <QThread>
#include <atomic>

using namespace webrtc;

namespace {

using kqtest::PulseServer;
using kqtest::spinUntil;

// The call's playback sink, as the program's devices make it, with the latency it was
// set to when the far end's first buffer reached it.
struct WatchedSink {
  GstElement* sink = nullptr;
  std::atomic<bool> played{false};
  std::atomic<GstClockTime> latencyAtFirst{GST_CLOCK_TIME_NONE};

  GstElement* make(const gst::GstMediaDevices& devices, const QString& id) {
    sink = devices.makeSink(id);
    gst_object_ref(sink);
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad* p, GstPadProbeInfo*, gpointer data) -> GstPadProbeReturn {
          auto* self = static_cast<WatchedSink*>(data);
          GstElement* owner = gst_pad_get_parent_element(p);
          self->latencyAtFirst = gst_base_sink_get_latency(GST_BASE_SINK(owner));
          gst_object_unref(owner);
          self->played = true;
          return GST_PAD_PROBE_REMOVE;
        },
        this, nullptr);
    gst_object_unref(pad);
    return sink;
  }
  ~WatchedSink() {
    if (sink) gst_object_unref(sink);
  }
};

}  // namespace

TEST(Playback, TheFarEndsAudioIsPlayedFromItsFirstSampleWithTheLatencyItKeeps) {
  gst_init(nullptr, nullptr);
  PulseServer pulse;
  ASSERT_TRUE(pulse.started()) << pulse.log().toStdString();
  ASSERT_GE(pulse.addNullSink(QStringLiteral("speakers"), QStringLiteral("Speakers")), 0);
  ASSERT_EQ(pulse.pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")}), 0);

  auto plainOptions = std::make_shared<gst::GstEngineOptions>();
  plainOptions->monitorDevices = false;
  const gst::GstMediaDevices programDevices(plainOptions);
  WatchedSink watched;

  gst::GstWebRtcEngine callerEngine(kqtest::toneEngineOptions());
  gst::GstEngineOptions calleeOptions = kqtest::toneEngineOptions();
  calleeOptions.makeSink = [&](const QString& id) { return watched.make(programDevices, id); };
  gst::GstWebRtcEngine calleeEngine(calleeOptions);
  auto caller = callerEngine.createPeerConnection({});
  auto callee = calleeEngine.createPeerConnection({});
  ASSERT_TRUE(watched.sink);
  ASSERT_STREQ(GST_OBJECT_NAME(gst_element_get_factory(watched.sink)), "pulsesink");

  // The event loop is busy as the far end's audio starts, as a program's is with the
  // screen of a call just answered: what the loop does for the playback comes late.
  QObject::connect(callee.get(), &PeerConnection::connectionStateChanged, [](PeerConnectionState s) {
    if (s == PeerConnectionState::Connected) QThread::msleep(300);
  });
  const QString error = kqtest::callDirectly(callerEngine.mediaDevices(), AudioConstraints{QStringLiteral("tone:880"), false, false, false}, *caller, *callee);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  ASSERT_TRUE(spinUntil([&] { return watched.played.load(); }, 10000)) << "the far end's audio never reached the sink";
  // Long enough for every latency message the stream's start posts to have been handled.
  spinUntil([] { return false; }, 1500);

  const GstClockTime first = watched.latencyAtFirst;
  const GstClockTime later = gst_base_sink_get_latency(GST_BASE_SINK(watched.sink));
  GstQuery* query = gst_query_new_latency();
  ASSERT_TRUE(gst_element_query(watched.sink, query));
  gboolean live = FALSE;
  GstClockTime needed = 0, most = 0;
  gst_query_parse_latency(query, &live, &needed, &most);
  gst_query_unref(query);
  ASSERT_TRUE(live);
  ASSERT_GT(needed, 0u) << "the running playback reports no latency of its own";
  EXPECT_EQ(first, later) << "the first sample was played at " << first / GST_MSECOND << " ms of latency, the rest at "
                          << later / GST_MSECOND << " ms";
  EXPECT_GE(first, needed) << "the playback started at " << first / GST_MSECOND << " ms of latency; it needs "
                           << needed / GST_MSECOND << " ms";
  caller->close();
  callee->close();
}
