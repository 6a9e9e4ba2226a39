// Devices against a real PulseAudio server started by the fixture: what is listed,
// hot-plug, and a call that captures from the chosen microphone and plays on the
// chosen output (heard on that output's monitor).

#include "platform/webrtc/gst/gst_engine.h"
#include "pulse_server.h"
#include "tools/direct_call.h"
#include "tools/loop_wait.h"
#include "tools/tone_analysis.h"

#include "core/coro/lifetime.h"
#include "core/time/clock.h"

#include <gst/app/gstappsink.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

using namespace webrtc;
using kqtest::PulseServer;

namespace {

using kqtest::spinUntil;

// What plays on a sink, read from its monitor.
std::vector<float> recordMonitor(const QString& sink, int ms) {
  // A PulseAudio sink's output can be read back from the source named after it with ".monitor"
  // added. The caps fix the result at 48 kHz mono float, whatever the sink's own format, so the
  // callers can count 48 samples per millisecond.
  const QString description =
      QStringLiteral("pulsesrc device=%1.monitor ! audioconvert ! audioresample ! "
                     "audio/x-raw,format=F32LE,rate=48000,channels=1 ! appsink name=out sync=false")
          .arg(sink);
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
  if (!pipeline) {
    if (error) g_error_free(error);
    return {};
  }
  // This lookup returns a reference of its own, released below apart from the pipeline's. The
  // pipeline must be back in the NULL state before its last reference goes.
  GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  std::vector<float> samples = kqtest::pullSamples(out, ms);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(out);
  gst_object_unref(pipeline);
  return samples;
}

// Takes fresh 300 ms recordings until one holds the tone, since a call or a device switch needs
// time to be heard. The 8 s limit is checked only between recordings, so a failing call can take
// slightly longer. The frequency tells which microphone is heard, not just that something plays.
bool sinkPlays(const QString& sink, double frequency) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 8000) {
    const auto s = recordMonitor(sink, 300);
    if (kqtest::goertzelAmplitude(s, frequency, 48000) > 0.02) return true;
  }
  return false;
}

// Silence is what the monitor recorded and found quiet: a recording that failed or
// came back short proves nothing.
bool sinkSilent(const QString& sink) {
  constexpr int kWindowMs = 300;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 8000) {
    const auto s = recordMonitor(sink, kWindowMs);
    // A full window is 300 * 48 = 14400 samples, and at least half of it, 7200 samples or 150 ms,
    // must have come. An empty result from recordMonitor therefore leads to another try, not to
    // success. One quiet window is enough, so sound still running out after a switch is tolerated.
    if (s.size() * 2 >= size_t(kWindowMs * 48) && kqtest::rms(s) < 0.003) return true;
  }
  return false;
}

// Two outputs and two microphones, each microphone with its own tone: 440 Hz for array_mic, 880 Hz
// for headset_mic. The tests recognise the captured device by that frequency, so the two must stay
// different.
class DevicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pulse.started()) << "PulseAudio did not start: " << pulse.log().toStdString();
    ASSERT_GE(pulse.addNullSink(QStringLiteral("speakers"), QStringLiteral("Speakers (Realtek(R) Audio)")), 0);
    ASSERT_GE(pulse.addNullSink(QStringLiteral("headset_out"), QStringLiteral("Headset Earphone (Jabra Evolve 65)")), 0);
    ASSERT_GE(pulse.addSineSource(QStringLiteral("array_mic"), QStringLiteral("Microphone Array (Intel Smart Sound)"), 440), 0);
    ASSERT_GE(pulse.addSineSource(QStringLiteral("headset_mic"), QStringLiteral("Headset Microphone (Jabra Evolve 65)"), 880), 0);
    gst::GstEngineOptions options;
    options.localAddresses = {QStringLiteral("127.0.0.1")};
    engine = std::make_unique<gst::GstWebRtcEngine>(options);
  }

  // Asks for a new list at each call, so it can serve as a condition that is polled while devices
  // come and go.
  bool listed(const MediaDeviceInfo& wanted) {
    const auto devices = engine->mediaDevices().enumerateDevices();
    return std::find(devices.begin(), devices.end(), wanted) != devices.end();
  }

  // Declared before the engine, so it is destroyed after it: the server outlives the engine that
  // uses it.
  PulseServer pulse;
  std::unique_ptr<gst::GstWebRtcEngine> engine;
};

TEST_F(DevicesTest, ListsMicrophonesAndOutputsByIdKindAndLabelWithoutMonitors) {
  const QList<MediaDeviceInfo> expected{
      {"speakers", "audiooutput", "Speakers (Realtek(R) Audio)"},
      {"headset_out", "audiooutput", "Headset Earphone (Jabra Evolve 65)"},
      {"array_mic", "audioinput", "Microphone Array (Intel Smart Sound)"},
      {"headset_mic", "audioinput", "Headset Microphone (Jabra Evolve 65)"},
  };
  for (const auto& d : expected) EXPECT_TRUE(listed(d)) << d.deviceId.toStdString();
  // PulseAudio gives each sink a monitor source, so the two null sinks bring two inputs that must
  // be filtered out of the list.
  for (const auto& d : engine->mediaDevices().enumerateDevices()) {
    EXPECT_FALSE(d.deviceId.endsWith(QLatin1String(".monitor"))) << d.deviceId.toStdString();
    EXPECT_FALSE(d.label.startsWith(QLatin1String("Monitor of"))) << d.label.toStdString();
  }
}

TEST_F(DevicesTest, PluggingAndUnpluggingASinkIsReportedAndListed) {
  int changes = 0;
  QObject::connect(&engine->mediaDevices(), &MediaDevices::deviceChange, [&] { ++changes; });
  const MediaDeviceInfo usb{"usb_headset", "audiooutput", "USB Audio Device"};
  const int module = pulse.addNullSink(usb.deviceId, usb.label);
  ASSERT_GE(module, 0);
  // Events of the fixture's own devices may still be on their way: wait for the one
  // that brings the new sink.
  EXPECT_TRUE(spinUntil([&] { return changes > 0 && listed(usb); }, 5000)) << "no change event after plugging";

  // Back to zero, or the events from plugging in would already satisfy the wait for the
  // unplugging.
  changes = 0;
  ASSERT_TRUE(pulse.unloadModule(module));
  EXPECT_TRUE(spinUntil([&] { return changes > 0 && !listed(usb); }, 5000)) << "no change event after unplugging";
}

TEST_F(DevicesTest, CaptureFromAMissingDeviceFailsAndAPresentOneCarriesItsLabel) {
  bool failed = false;
  // Stays empty until the second request succeeds, so the wait below also runs out if the present
  // microphone cannot be opened.
  std::optional<MediaStream> stream;
  // The closure must outlive the coroutine: it holds the captures.
  auto body = [&]() -> QCoro::Task<> {
    // Named, not braced inside co_await: g++ 12 destroys such temporaries twice.
    const AudioConstraints missing{QStringLiteral("unplugged_mic")};
    const AudioConstraints present{QStringLiteral("headset_mic")};
    // The failure arrives as an exception at the co_await. It is caught here so that the same
    // coroutine goes on to show that a refused device does not spoil the next request.
    try {
      co_await engine->mediaDevices().getUserMedia(missing);
    } catch (const WebRtcError&) {
      failed = true;
    }
    stream = co_await engine->mediaDevices().getUserMedia(present);
  };
  core::spawn(body());
  ASSERT_TRUE(spinUntil([&] { return stream.has_value(); }, 5000));
  EXPECT_TRUE(failed);
  ASSERT_EQ(stream->tracks.size(), 1);
  EXPECT_EQ(stream->tracks.first()->label(), QStringLiteral("Headset Microphone (Jabra Evolve 65)"));
  EXPECT_EQ(stream->tracks.first()->kind(), QStringLiteral("audio"));
}

// A call between two engines of this process: the caller captures from the headset
// microphone; the callee plays on the chosen output, then on another one.
TEST_F(DevicesTest, ACallCapturesFromTheChosenInputAndPlaysOnTheChosenOutput) {
  gst::GstEngineOptions calleeOptions;
  calleeOptions.localAddresses = {QStringLiteral("127.0.0.1")};
  calleeOptions.monitorDevices = false;
  gst::GstWebRtcEngine callee(calleeOptions);
  // Chosen before the connection exists; the switch to the speakers further down covers a change
  // during the call.
  callee.mediaDevices().selectAudioOutput(QStringLiteral("headset_out"));

  auto caller = engine->createPeerConnection({});
  auto answerer = callee.createPeerConnection({});
  // Whatever thread GStreamer noticed an event on, it must reach us on ours.
  int events = 0;
  int offThread = 0;
  for (PeerConnection* pc : {caller.get(), answerer.get()}) {
    // Connected without a context object, the lambda runs in whichever thread emits the signal,
    // which is what lets it detect a wrong one. The comparison adds 1 for each event outside the
    // application's thread.
    auto note = [&] { ++events, offThread += QThread::currentThread() != QCoreApplication::instance()->thread(); };
    QObject::connect(pc, &PeerConnection::iceCandidate, note);
    QObject::connect(pc, &PeerConnection::iceConnectionStateChanged, note);
    QObject::connect(pc, &PeerConnection::iceGatheringStateChanged, note);
    QObject::connect(pc, &PeerConnection::connectionStateChanged, note);
    QObject::connect(pc, &PeerConnection::remoteTrack, note);
    QObject::connect(pc, &PeerConnection::remoteAudioStarted, note);
  }
  // The callee sends nothing, so the tone on its output can only have come from the caller's
  // microphone.
  answerer->setDirection(Direction::RecvOnly);
  const QString error = kqtest::callDirectly(engine->mediaDevices(), AudioConstraints{QStringLiteral("headset_mic"), false, false, false}, *caller, *answerer);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  // ICE may move on from Connected to Completed between two polls, so either state counts.
  ASSERT_TRUE(spinUntil([&] { return answerer->iceConnectionState() == IceConnectionState::Connected ||
                                     answerer->iceConnectionState() == IceConnectionState::Completed; },
                        10000));
  ASSERT_TRUE(spinUntil([&] { return !answerer->remoteTracks().isEmpty(); }, 5000))
      << "caller sends " << webrtc::toText(caller->currentDirection().value_or(Direction::Inactive)).toStdString();
  EXPECT_TRUE(sinkPlays(QStringLiteral("headset_out"), 880));
  EXPECT_TRUE(sinkSilent(QStringLiteral("speakers")));
  // Without a minimum of events, a zero in offThread would prove nothing.
  EXPECT_GT(events, 6);
  EXPECT_EQ(offThread, 0);

  callee.mediaDevices().selectAudioOutput(QStringLiteral("speakers"));
  EXPECT_TRUE(sinkPlays(QStringLiteral("speakers"), 880));
  EXPECT_TRUE(sinkSilent(QStringLiteral("headset_out")));

  // Another microphone on the same sender, with no new offer.
  bool replaced = false;
  auto replace = [&]() -> QCoro::Task<> {
    const AudioConstraints array{QStringLiteral("array_mic"), false, false, false};
    auto stream = co_await engine->mediaDevices().getUserMedia(array);
    // The tone on the speakers must now change from 880 to 440 Hz, which shows that the new
    // microphone is heard.
    caller->senders().first()->replaceTrack(stream.tracks.first());
    replaced = true;
  };
  core::spawn(replace());
  ASSERT_TRUE(spinUntil([&] { return replaced; }, 5000));
  EXPECT_TRUE(sinkPlays(QStringLiteral("speakers"), 440));

  // A track on the "default" input follows the process-wide input choice.
  replaced = false;
  auto useDefault = [&]() -> QCoro::Task<> {
    const AudioConstraints byDefault{QStringLiteral("default"), false, false, false};
    auto stream = co_await engine->mediaDevices().getUserMedia(byDefault);
    caller->senders().first()->replaceTrack(stream.tracks.first());
    replaced = true;
  };
  engine->mediaDevices().selectAudioInput(QStringLiteral("array_mic"));
  core::spawn(useDefault());
  ASSERT_TRUE(spinUntil([&] { return replaced; }, 5000));
  EXPECT_TRUE(sinkPlays(QStringLiteral("speakers"), 440));
  // The 440 Hz tone was already playing before the default track took over, so this change is the
  // telling one: no track is opened or replaced, and the sound must still move to 880 Hz.
  engine->mediaDevices().selectAudioInput(QStringLiteral("headset_mic"));
  EXPECT_TRUE(sinkPlays(QStringLiteral("speakers"), 880));
}

}  // namespace

// A desktop without a running sound server: pressing call must end in an error
// the call can report, not in an offer that never comes.
TEST(NoSoundServer, TheDefaultMicrophoneFailsOrTheOfferFailsButNothingHangs) {
  const QByteArray previous = qgetenv("PULSE_SERVER");
  // The variable holds for the whole process, so it is set before the engine is created and put
  // back only after the inner block has destroyed the engine.
  qputenv("PULSE_SERVER", "unix:/nonexistent/kq-no-sound-server");
  {
    gst::GstEngineOptions options;
    options.localAddresses = {QStringLiteral("127.0.0.1")};
    gst::GstWebRtcEngine engine(options);
    // Kept outside the coroutine so that it can be closed after a failure; it is still null if the
    // microphone request itself failed.
    std::unique_ptr<PeerConnection> pc;
    bool ended = false;
    QString error;
    auto body = [&]() -> QCoro::Task<> {
      try {
        const AudioConstraints defaults;
        auto stream = co_await engine.mediaDevices().getUserMedia(defaults);
        pc = engine.createPeerConnection({});
        pc->addTrack(stream.tracks.first(), {stream.id});
        const OfferOptions options;
        const auto offer = co_await pc->createOffer(options);
        co_await pc->setLocalDescription(offer);
      } catch (const WebRtcError& e) {
        error = e.message();
      }
      // Reached after success as well as after a WebRtcError, so a timeout below means that a step
      // hung, while the error text tells the two outcomes apart.
      ended = true;
    };
    core::spawn(body());
    EXPECT_TRUE(spinUntil([&] { return ended; }, 10000)) << "the offer neither came nor failed";
    EXPECT_FALSE(error.isEmpty()) << "no sound server, yet the call went on";
    if (pc) pc->close();
  }
  // An unset variable reads as empty, and writing that back would leave it set to an empty value,
  // so it is removed instead.
  if (previous.isEmpty()) qunsetenv("PULSE_SERVER");
  else qputenv("PULSE_SERVER", previous);
}
