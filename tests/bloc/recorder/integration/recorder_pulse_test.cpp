// The recorder component over the real GStreamer recorder and a private PulseAudio
// server whose default source hears 440 Hz: what lands in the file (read back with
// GStreamer's discoverer and a tone count), pause and resume inside one file, two
// starts making two names, the view deleting the file as it goes, and a start without
// any source.
#include "bloc/recorder/recorder_bloc.h"
#include "core/time/clock.h"
#include "platform/webrtc/gst/gst_engine.h"
#include "pulse_server.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace recorder;

namespace {

// Lets time pass with the event loop running. A plain sleep would hold up the queued signals and
// timers that the recorder's events depend on.
void spin(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The condition is tested before the clock, so one that already holds returns at once. It is asked
// once more at the end, so it must bear repeated calls.
bool waitFor(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

// The defaults mean not found: a file that cannot be read leaves zeros and an empty codec, which
// fail the expectations.
struct FileFacts {
  QString codec;
  int rate = 0;
  int channels = 0;
  double seconds = 0;
  double toneHz = 0;   // from the zero crossings of the first channel
  double level = 0;    // RMS of the samples, 0..1
};

// Reads the file twice: the discoverer supplies codec, rate, channels and length, then a pipeline
// decodes the whole file to mono samples, from which pitch and level are computed.
FileFacts inspect(const QString& path) {
  FileFacts f;
  if (!gst_is_initialized()) gst_init(nullptr, nullptr);
  GError* error = nullptr;
  GstDiscoverer* discoverer = gst_discoverer_new(10 * GST_SECOND, &error);
  if (!discoverer) return f;
  gchar* uri = gst_filename_to_uri(path.toUtf8().constData(), nullptr);
  GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri, &error);
  if (info) {
    // The duration is in nanoseconds: 4100000000 divided by GST_SECOND gives 4.1.
    f.seconds = double(gst_discoverer_info_get_duration(info)) / GST_SECOND;
    GList* audio = gst_discoverer_info_get_audio_streams(info);
    if (audio) {
      auto* a = GST_DISCOVERER_AUDIO_INFO(audio->data);
      f.rate = int(gst_discoverer_audio_info_get_sample_rate(a));
      f.channels = int(gst_discoverer_audio_info_get_channels(a));
      // The caps come with a reference of their own, which has to be given back below, just as the
      // description string has to be freed.
      GstCaps* caps = gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(a));
      gchar* desc = gst_pb_utils_get_codec_description(caps);
      f.codec = QString::fromUtf8(desc ? desc : "");
      g_free(desc);
      gst_caps_unref(caps);
    }
    gst_discoverer_stream_info_list_free(audio);
    gst_discoverer_info_unref(info);
  }
  if (error) g_error_free(error);
  g_object_unref(discoverer);

  // The fixed format matters for the arithmetic below: one channel of 16-bit samples at 44100 per
  // second, whatever the file holds. sync=false hands the samples out as fast as they are decoded
  // instead of in real time.
  const QByteArray pipe = "filesrc location=\"" + path.toUtf8() +
                          "\" ! decodebin ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,channels=1,rate=44100 ! "
                          "appsink name=out sync=false";
  GstElement* pipeline = gst_parse_launch(pipe.constData(), nullptr);
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  qint64 samples = 0, crossings = 0;
  double sum = 0;
  int16_t last = 0;
  // A null sample ends the loop, which happens at the end of the stream or after five seconds
  // without data, so a stuck pipeline cannot hang the test.
  while (GstSample* s = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 5 * GST_SECOND)) {
    GstBuffer* b = gst_sample_get_buffer(s);
    GstMapInfo map;
    gst_buffer_map(b, &map, GST_MAP_READ);
    const auto* v = reinterpret_cast<const int16_t*>(map.data);
    for (gsize i = 0; i < map.size / 2; ++i) {
      // A change of sign between neighbours counts as a crossing, with zero taken as positive.
      // last lives outside the loop over buffers, so a crossing at the seam between two buffers is
      // counted as well.
      if ((last < 0) != (v[i] < 0)) ++crossings;
      last = v[i];
      sum += double(v[i]) * v[i];
      ++samples;
    }
    gst_buffer_unmap(b, &map);
    gst_sample_unref(s);
  }
  // The pipeline has to be stopped before its last reference is dropped; GStreamer does not allow
  // an element to be disposed of while it is running.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  if (samples > 0) {
    // A tone crosses zero twice per period. Two seconds of 440 Hz are 88200 samples with about
    // 1760 crossings: 1760 / 2 / 2.0 gives 440.
    f.toneHz = crossings / 2.0 / (double(samples) / 44100.0);
    f.level = std::sqrt(sum / samples) / 32768.0;
  }
  return f;
}

class RecorderPulse : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so no test records from a server
  // without the 440 Hz default.
  void SetUp() override {
    ASSERT_TRUE(pulse.started()) << pulse.log().toStdString();
    ASSERT_GE(pulse.addSineSource(QStringLiteral("tone440"), QStringLiteral("Tone 440"), 440), 0);
    ASSERT_EQ(pulse.pactl({QStringLiteral("set-default-source"), QStringLiteral("tone440")}), 0);
    ASSERT_TRUE(docs.isValid());
  }
  RecorderPorts ports() {
    // The callbacks hold a pointer to the fixture. The blocs are locals of the test bodies and go
    // before it, so the pointer stays valid.
    RecorderPorts p;
    p.recordingsFolder = [this] { return docs.path(); };
    p.toast = [this](const QString& t) { toasts << t; };
    return p;
  }
  bool is(RecorderBloc& b, RecordStatus s) { return waitFor([&] { return b.state().status == s; }); }

  kqtest::PulseServer pulse;
  QTemporaryDir docs;
  QStringList toasts;
};

TEST_F(RecorderPulse, TwoSecondsPauseTwoMoreMakeOneFileOfAboutFourSecondsOfTheTone) {
  RecorderBloc bloc(ports());
  bloc.add(InitialiseRecorderEvent{});
  bloc.add(RecorderStartEvent{});
  ASSERT_TRUE(is(bloc, RecordStatus::recording)) << toasts.join(u',').toStdString();
  spin(2000);
  bloc.add(RecorderPauseEvent{});
  ASSERT_TRUE(is(bloc, RecordStatus::paused));
  spin(2000);
  bloc.add(RecorderResumeEvent{});
  ASSERT_TRUE(is(bloc, RecordStatus::recording));
  spin(2000);
  QElapsedTimer stopping;
  stopping.start();
  bloc.add(RecorderStopEvent{});
  ASSERT_TRUE(is(bloc, RecordStatus::stopped));
  // Printed as a measurement and not judged, since the time depends on the machine.
  std::printf("[ figure ] recorder stop to final file: %lld ms\n", static_cast<long long>(stopping.elapsed()));
  const QString path = bloc.audioPath();
  ASSERT_FALSE(path.isEmpty());
  EXPECT_EQ(QFileInfo(path).dir().path(), docs.path());
  EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("voicemail_")));
  EXPECT_TRUE(path.endsWith(QStringLiteral(".m4a")));
  const FileFacts f = inspect(path);
  EXPECT_TRUE(f.codec.contains(QStringLiteral("AAC"), Qt::CaseInsensitive)) << f.codec.toStdString();
  EXPECT_EQ(f.rate, 44100);
  EXPECT_EQ(f.channels, 2);
  // About six seconds pass between start and stop. If the pause were recorded the length would be
  // near 6.0, far outside the tolerance of 0.6.
  EXPECT_NEAR(f.seconds, 4.0, 0.6) << "the paused seconds are not in the file";
  EXPECT_NEAR(f.toneHz, 440.0, 15.0);
  // Pitch alone does not show loudness; the level rules out a file that is almost silent.
  EXPECT_GT(f.level, 0.05);
  EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(RecorderPulse, TwoStartsMakeTwoNamesAndTheEarlierFileStays) {
  RecorderBloc bloc(ports());
  bloc.add(InitialiseRecorderEvent{});
  QStringList paths;
  for (int i = 0; i < 2; ++i) {
    bloc.add(RecorderStartEvent{});
    ASSERT_TRUE(is(bloc, RecordStatus::recording));
    spin(400);
    bloc.add(RecorderStopEvent{});
    ASSERT_TRUE(is(bloc, RecordStatus::stopped));
    // In the second round the path of the first file may still be set when the status changes, so
    // the wait asks for a path not seen before.
    ASSERT_TRUE(waitFor([&] { return !bloc.audioPath().isEmpty() && !paths.contains(bloc.audioPath()); }));
    paths << bloc.audioPath();
    spin(5);
  }
  EXPECT_NE(paths[0], paths[1]);
  EXPECT_TRUE(QFileInfo::exists(paths[0])) << "the component does not delete the earlier file";
  EXPECT_EQ(bloc.audioPath(), paths[1]);
  // Removes the file behind the current path and empties the path; the first file is no longer
  // known to the bloc.
  bloc.deleteRecordedFile();
  EXPECT_FALSE(QFileInfo::exists(paths[1]));
  EXPECT_TRUE(bloc.audioPath().isEmpty());
  bloc.deleteRecordedFile();  // nothing to delete: nothing happens
}

TEST_F(RecorderPulse, WithoutAnySourceTheStartStaysStoppedAndTells) {
  kqtest::PulseServer empty;  // no source at all: the newest server is the one in use
  ASSERT_TRUE(empty.started());
  RecorderPorts p = ports();
  RecorderBloc bloc(p);
  bloc.add(InitialiseRecorderEvent{});
  ASSERT_TRUE(bloc.platformRecorder());
  std::vector<RecordStatus> seen;
  // The status ends as it began, so the end value could hide a short spell of recording. The
  // states seen on the way are collected to rule that out.
  QObject::connect(&bloc, &RecorderBloc::stateChanged, [&] { seen.push_back(bloc.state().status); });
  bloc.add(RecorderStartEvent{});
  ASSERT_TRUE(waitFor([&] { return !toasts.isEmpty(); }, 8000));
  EXPECT_EQ(toasts, QStringList{"Something went wrong"});
  EXPECT_EQ(bloc.state().status, RecordStatus::stopped);
  for (RecordStatus s : seen) EXPECT_NE(s, RecordStatus::recording) << "it never claimed to record";
  EXPECT_TRUE(QDir(docs.path()).entryList(QDir::Files).isEmpty()) << "no file is left behind";
}

// The microphone chosen on the audio settings page is the one recorded: the settings list
// it with the WebRTC engine's id and label, and the default source plays another tone.
TEST_F(RecorderPulse, TheMicrophoneChosenInTheAudioSettingsIsRecordedNotTheDefault) {
  // The tones lie 220 Hz apart, so the pitch in the file tells which source was recorded: 440 the
  // default, 660 a twin, 880 the headset.
  ASSERT_GE(pulse.addSineSource(QStringLiteral("headset_mic"), QStringLiteral("Headset Microphone"), 880), 0);
  for (const char* twin : {"twin_a", "twin_b"})
    ASSERT_GE(pulse.addSineSource(QString::fromLatin1(twin), QStringLiteral("Twin Microphone"), 660), 0);
  webrtc::gst::GstWebRtcEngine engine;
  std::optional<platform::recorder::InputDevice> headset;
  // The engine may need time to notice the new source, so the devices are listed again in each
  // pass until the headset appears.
  ASSERT_TRUE(waitFor([&] {
    for (const auto& d : engine.mediaDevices().enumerateDevices())
      if (d.kind == QStringLiteral("audioinput") && d.label == QStringLiteral("Headset Microphone"))
        headset = platform::recorder::InputDevice{d.deviceId, d.label};
    return headset.has_value();
  }, 5000)) << "the engine does not list the headset";
  struct Case {
    const char* what;
    std::optional<platform::recorder::InputDevice> chosen;
    double toneHz;
  };
  // The first two rows must find the headset, by id and label or by label alone. The other three
  // must fall back to the default: for the shared label, 660 Hz would mean that one of the twins
  // had been picked by guess.
  const Case cases[] = {
      {"the headset as the settings list it", headset, 880.0},
      {"the headset by its label alone", platform::recorder::InputDevice{QString(), headset->label}, 880.0},
      {"nothing chosen", std::nullopt, 440.0},
      {"a microphone that has gone", platform::recorder::InputDevice{QStringLiteral("gone_mic"), QStringLiteral("Gone")}, 440.0},
      {"a label two sources share", platform::recorder::InputDevice{QString(), QStringLiteral("Twin Microphone")}, 440.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecorderPorts p = ports();
    // Copied, so that the callback owns its value and does not depend on the row when the bloc
    // calls it.
    const auto chosen = c.chosen;
    p.chosenInput = [chosen] { return chosen; };
    RecorderBloc bloc(p);
    bloc.add(InitialiseRecorderEvent{});
    bloc.add(RecorderStartEvent{});
    ASSERT_TRUE(is(bloc, RecordStatus::recording)) << toasts.join(u',').toStdString();
    spin(1500);
    bloc.add(RecorderStopEvent{});
    ASSERT_TRUE(is(bloc, RecordStatus::stopped));
    ASSERT_TRUE(waitFor([&] { return !bloc.audioPath().isEmpty(); }));
    const FileFacts f = inspect(bloc.audioPath());
    // 440, 660 and 880 Hz lie far apart; the start of a short file blurs the count a little.
    EXPECT_NEAR(f.toneHz, c.toneHz, 60.0);
    EXPECT_GT(f.level, 0.05);
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u',').toStdString();
    // Removes the recording before the bloc goes, so the next round starts without it.
    bloc.deleteRecordedFile();
  }
}

TEST(RecorderDuration, MinutesAndSecondsWithoutAnHourPart) {
  struct Row {
    int seconds;
    const char* text;
  };
  // Minutes are padded to two digits and may grow beyond them: 599 is 9 minutes 59 and gives
  // 09:59, while 6000 / 60 gives 100:00.
  for (const Row& r : {Row{0, "00:00"}, Row{65, "01:05"}, Row{599, "09:59"}, Row{3600, "60:00"}, Row{6000, "100:00"}}) {
    EXPECT_EQ(RecorderBloc::getRecordDurationString(r.seconds), QString::fromLatin1(r.text)) << r.seconds;
  }
}

TEST(RecorderInit, ASecondInitialisationChangesNothing) {
  int made = 0;
  RecorderPorts p;
  // Replaces the way the bloc gets its recorder with one that counts, while still handing out a
  // real recorder.
  p.createRecorder = [&made] {
    ++made;
    return platform::recorder::createAudioRecorder();
  };
  RecorderBloc bloc(p);
  bloc.add(InitialiseRecorderEvent{});
  auto* first = bloc.platformRecorder();
  bloc.add(InitialiseRecorderEvent{});
  EXPECT_EQ(made, 1);
  // The count shows that no second recorder was made; the same pointer shows that the first is
  // still the one in use.
  EXPECT_EQ(bloc.platformRecorder(), first);
}

}  // namespace
