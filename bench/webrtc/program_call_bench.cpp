// Calls made exactly as the program makes them: the call manager with the program's media
// engine (or the same engine with its processing off), its constraints and the PulseAudio
// device path, registered as the demo user on the local stack (scripts/local_stack.sh),
// on a private PulseAudio server whose default output is a null sink and whose default
// microphone hears what is played into another.
//
// BM_ProgramCallCpu: the program calls baresip (the stack's second account, 102) and both
// speak the same recording (espeak-ng, made at build time); CPU ms per wall second of
// each end over the same seconds: ours is this whole process (the call manager, the
// engine, its PulseAudio streams), baresip's its process. processing:1 captures as the
// program does, through echo cancellation, noise suppression and gain control;
// processing:0 without them (baresip has none), for a like-for-like comparison.
// devices:1 gives both ends sound devices on the same private PulseAudio server: each
// its own microphone (the monitor of a null sink of 48 kHz mono into which paplay plays
// the recording) and its own speakers (a null sink), played in mono at 48 kHz; baresip reaches them
// through ALSA's PulseAudio plug-in (Debian's baresip has no PulseAudio module).
// like:1 has baresip encode as the program does (mono, 32 kbit/s, complexity 9, set
// through its configuration); like:0 leaves baresip's own defaults: the recording
// brought to stereo and sent as stereo CELT at libopus's automatic rate (about 100
// kbit/s) at complexity 10, a mode of Opus that costs less than the hybrid one the
// program's end codes speech in. baresip's media is plain RTP either way (rtpengine does
// the SRTP of the WebRTC side); ours is DTLS-SRTP over ICE.
// devices:0 gives neither end a device: baresip reads the recording from its file
// source and plays into nothing; our engine reads the same file at the pace of the audio,
// in 20 ms buffers, and its playback goes into a fakesink that keeps the clock.
//
// BM_OpusEncode: libopus alone on the recording, at the program's settings and at
// baresip's (its defaults, and as like:1 sets it): CPU ms per second of audio, so that
// the calls' figures split into the encoder and the rest.
//
// BM_MouthToEar: the program calls the echo extension (600); a click played into the
// microphone comes back out of the speakers; the time from the click in the microphone
// to its return in the speakers, both taken from their monitors on one clock (median,
// least and most over the clicks), and what PulseAudio reports for our capture and
// playback streams (buffer plus device latency) while the call runs. The jitter buffer
// holds each packet for its set latency; what remains is the send path, the network
// and the echo.

#include "cpu_meter.h"
#include "e2e/echo_free_engine.h"
#include "baresip_phone.h"
#include "program_phone.h"
#include "pulse_server.h"
#include "sound_player.h"

#include <benchmark/benchmark.h>

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <opus/opus.h>

#include <QElapsedTimer>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>

namespace {

constexpr int kRate = 48000;

// The private sound server and the stack, made once for the whole run.
struct Lab {
  kqtest::PulseServer pulse;
  std::unique_ptr<kqtest::StackRun> stack;
  QString error;

  Lab() {
    if (!pulse.started()) {
      error = QStringLiteral("PulseAudio did not start: ") + pulse.log();
      return;
    }
    pulse.addNullSink(QStringLiteral("speakers"), QStringLiteral("Speakers"));
    pulse.pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")});
    // What is played into "mouth" is what the microphone hears. The microphones are of
    // 48 kHz mono, the call's rate, as a headset's usually are: a microphone at another
    // rate (the server's default is 44.1 kHz) the program resamples in its own process,
    // where baresip has the sound server resample for it, out of its figure.
    const auto mouth = [this](const QString& name, const QString& description) {
      pulse.pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + name,
                   QStringLiteral("rate=48000"), QStringLiteral("channels=1"),
                   QStringLiteral("sink_properties=\"device.description='%1'\"").arg(description)});
    };
    mouth(QStringLiteral("mouth"), QStringLiteral("Mouth"));
    pulse.pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"), QStringLiteral("master=mouth.monitor"),
                 QStringLiteral("source_name=microphone")});
    pulse.pactl({QStringLiteral("set-default-source"), QStringLiteral("microphone")});
    // baresip's devices, when it has any: the same again under its own names.
    pulse.addNullSink(QStringLiteral("phone_speakers"), QStringLiteral("Phone speakers"));
    mouth(QStringLiteral("phone_mouth"), QStringLiteral("Phone mouth"));
    pulse.pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                 QStringLiteral("master=phone_mouth.monitor"), QStringLiteral("source_name=phone_microphone")});
    // KQ_STACK_PORT_BASE moves the stack's ports, so that runs side by side do not meet.
    const int base = qEnvironmentVariableIntValue("KQ_STACK_PORT_BASE");
    stack = kqtest::startStack(base > 0 ? base : 27400, &error);
    if (stack && !kqtest::useStackSettings(*stack, &error)) stack.reset();
  }
  QString scratch(const QString& name) const { return stack->state() + QStringLiteral("/../") + name; }

  static Lab* get() {
    static Lab* lab = [] {
      auto* made = new Lab;
      qAddPostRoutine([] { delete get(); });
      return made;
    }();
    return lab;
  }
};

// The recording, 48 kHz mono S16 (what wav_to_48k.py writes), without its header.
const std::vector<gint16>& speech() {
  static const std::vector<gint16> pcm = [] {
    std::vector<gint16> out;
    QFile f(QStringLiteral(KQ_SPEECH_WAV));
    if (!f.open(QIODevice::ReadOnly)) return out;
    const QByteArray wav = f.readAll();
    const int at = wav.indexOf("data");
    if (at < 0 || wav.size() < at + 8) return out;
    out.resize(size_t(wav.size() - at - 8) / sizeof(gint16));
    std::memcpy(out.data(), wav.constData() + at + 8, out.size() * sizeof(gint16));
    return out;
  }();
  return pcm;
}

// A microphone with no sound server, as baresip's file source is one: the recording, over
// and over, in 20 ms buffers let through at the pace of the audio on the capture's clock.
GstElement* makeSpeechSource() {
  constexpr int kSamples = kRate / 50;
  GstElement* bin = gst_bin_new(nullptr);
  GstElement* src = gst_element_factory_make("appsrc", nullptr);
  GstElement* pace = gst_element_factory_make("clocksync", nullptr);
  GstCaps* caps = gst_caps_from_string("audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved");
  g_object_set(src, "caps", caps, "format", GST_FORMAT_TIME, "max-buffers", guint64(2), nullptr);
  gst_caps_unref(caps);
  GstAppSrcCallbacks callbacks{};
  callbacks.need_data = [](GstAppSrc* self, guint, gpointer) {
    const std::vector<gint16>& pcm = speech();
    auto* n = static_cast<guint64*>(g_object_get_data(G_OBJECT(self), "kq-frame"));
    if (pcm.size() < size_t(kSamples)) return (void)gst_app_src_end_of_stream(self);
    const size_t frames = pcm.size() / kSamples;
    GstBuffer* b = gst_buffer_new_memdup(pcm.data() + (*n % frames) * kSamples, kSamples * sizeof(gint16));
    GST_BUFFER_PTS(b) = *n * GST_SECOND / 50;
    GST_BUFFER_DURATION(b) = GST_SECOND / 50;
    ++*n;
    gst_app_src_push_buffer(self, b);
  };
  g_object_set_data_full(G_OBJECT(src), "kq-frame", new guint64(0), [](gpointer p) { delete static_cast<guint64*>(p); });
  gst_app_src_set_callbacks(GST_APP_SRC(src), &callbacks, nullptr, nullptr);
  gst_bin_add_many(GST_BIN(bin), src, pace, nullptr);
  gst_element_link(src, pace);
  GstPad* out = gst_element_get_static_pad(pace, "src");
  gst_element_add_pad(bin, gst_ghost_pad_new("src", out));
  gst_object_unref(out);
  return bin;
}

// The program's engine, or the same with the capture's processing off; with the
// program's PulseAudio devices, or with none (the speech read from its file, the
// playback into a fakesink).
std::unique_ptr<webrtc::WebRtcEngine> engine(bool processing, bool devices = true) {
  if (processing && devices) return app::makeProgramEngine();
  webrtc::gst::GstEngineOptions options;
  options.localAddresses = app::mediaLocalAddresses();
  if (!devices) {
    options.makeSource = [](const QString&) { return makeSpeechSource(); };
    options.makeSink = [](const QString&) { return gst_element_factory_make("fakesink", nullptr); };
    options.monitorDevices = false;
  }
  return std::make_unique<kqtest::ConstrainedEngine>(std::move(options), [processing](webrtc::AudioConstraints& c) {
    if (!processing) c.echoCancellation = c.noiseSuppression = c.autoGainControl = false;
  });
}

// How many streams of a process the sound server has ("sink-inputs" or "source-outputs").
int streamsOf(kqtest::PulseServer& pulse, const char* kind, qint64 pid) {
  QString out;
  pulse.pactl({QStringLiteral("list"), QString::fromLatin1(kind)}, &out);
  return int(out.count(QStringLiteral("application.process.id = \"%1\"").arg(pid)));
}

void BM_ProgramCallCpu(benchmark::State& state) {
  Lab* lab = Lab::get();
  if (!lab->stack) return state.SkipWithError(lab->error.toStdString().c_str());
  const bool processing = state.range(0) != 0;
  const bool devices = state.range(1) != 0;
  const bool likeForLike = state.range(2) != 0;
  kqtest::BaresipPhone far({.folder = lab->scratch(QStringLiteral("baresip")),
                            .stackBase = lab->stack->base(),
                            .password = kqtest::stackSecret(*lab->stack, QStringLiteral("phone_password")),
                            .tone = 0,
                            .soundFile = QStringLiteral(KQ_SPEECH_WAV),
                            .dump = false,
                            .audioCodecs = {},
                            .pulseSource = devices ? QStringLiteral("phone_microphone") : QString(),
                            .pulseSink = devices ? QStringLiteral("phone_speakers") : QString(),
                            .opusBitrate = likeForLike ? 32000 : 0,
                            .opusComplexity = likeForLike ? 9 : -1});
  if (!kqtest::waitUntil([&] { return far.registered(); }, 15000))
    return state.SkipWithError(("baresip did not register: " + far.output().right(2000)).toStdString().c_str());
  kqtest::ProgramPhone phone(engine(processing, devices));
  if (!phone.registerDemo(*lab->stack)) return state.SkipWithError("the demo user did not register");
  // Each microphone hears the recording from a player of its own, the two started together.
  std::optional<kqtest::SoundPlayer> ourMouth, theirMouth;
  if (devices) {
    ourMouth.emplace(QStringLiteral("mouth"), QStringLiteral(KQ_SPEECH_WAV));
    theirMouth.emplace(QStringLiteral("phone_mouth"), QStringLiteral(KQ_SPEECH_WAV));
    if (!ourMouth->started() || !theirMouth->started()) return state.SkipWithError("paplay did not start");
  }
  const auto call = phone.dial(QStringLiteral("102"));
  if (!call) return state.SkipWithError(("the call was not answered: " + far.output().right(1500)).toStdString().c_str());
  kqtest::waitUntil([] { return false; }, 2000);  // set-up done, the canceller learning
  // Each end capturing and playing on the server, or neither (a stream may come a moment
  // after the call's first audio).
  const qint64 pids[] = {QCoreApplication::applicationPid(), far.pid()};
  const auto streamsAsAsked = [&] {
    for (const qint64 pid : pids)
      for (const char* kind : {"sink-inputs", "source-outputs"})
        if ((streamsOf(lab->pulse, kind, pid) > 0) != devices) return false;
    return true;
  };
  if (!kqtest::waitUntil(streamsAsAsked, 5000)) {
    QString listing;
    for (const char* kind : {"sink-inputs", "source-outputs"}) {
      QString out;
      lab->pulse.pactl({QStringLiteral("list"), QString::fromLatin1(kind)}, &out);
      static const QRegularExpression what(QStringLiteral("(Sink Input #\\d+|Source Output #\\d+|application\\.process\\.id = \\S+)"));
      for (auto m = what.globalMatch(out); m.hasNext();) listing += m.next().captured(1) + QStringLiteral("; ");
    }
    return state.SkipWithError(QStringLiteral("ours (%1) and baresip's (%2) streams are not as asked: %3")
                                   .arg(pids[0])
                                   .arg(pids[1])
                                   .arg(listing)
                                   .toStdString()
                                   .c_str());
  }
  // baresip's encoder as asked: mono when set as ours, its stereo codec otherwise.
  const QString encoder = QStringLiteral("Set audio encoder: opus 48000Hz %1ch").arg(likeForLike ? 1 : 2);
  if (!far.output().contains(encoder))
    return state.SkipWithError(("baresip's encoder is not \"" + encoder + "\": " + far.output().right(1500)).toStdString().c_str());
  kqbench::ThreadCpu theirs(QString::number(far.pid()));
  const auto threadsBefore = kqbench::threadCpuSeconds();
  QElapsedTimer wall;
  wall.start();
  kqbench::measureCpu(state,
                      std::string("the program's call with baresip, speech, ") + (devices ? "both with devices" : "neither with devices") +
                          ", processing " + (processing ? "on" : "off") +
                          (likeForLike ? ", baresip encoding as ours" : ", baresip's own Opus defaults"),
                      {{"ours", kqbench::cpuSeconds, 1}, {"baresip", std::ref(theirs), 1}});
  // Where our time goes: by thread, numbered instances of an element's thread together.
  std::map<QString, double> byName;
  for (const auto& [tid, seconds] : kqbench::threadCpuSeconds()) {
    QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
    if (!comm.open(QIODevice::ReadOnly)) continue;
    const QString name = QString::fromUtf8(comm.readAll()).trimmed().remove(QRegularExpression(QStringLiteral("\\d")));
    byName[name] += seconds - (threadsBefore.count(tid) ? threadsBefore.at(tid) : 0);
  }
  std::string line = "  ours by thread (ms per s):";
  for (const auto& [name, seconds] : byName)
    if (seconds * 1000 / (double(wall.elapsed()) / 1000) >= 0.5)
      line += " " + name.toStdString() + " " + std::to_string(int(std::lround(seconds * 1e6 / double(wall.elapsed()))));
  std::fprintf(stderr, "%s\n", line.c_str());
  if (call->session->isEnded()) state.SkipWithError("the call ended before the measurement did");
  if (devices && (!ourMouth->running() || !theirMouth->running()))
    state.SkipWithError("the recording ended before the measurement did");
  core::spawn(call->hangup(), "hang-up");
  kqtest::waitUntil([&] { return call->session->isEnded(); }, 5000);
}
BENCHMARK(BM_ProgramCallCpu)
    ->ArgNames({"processing", "devices", "like"})
    ->Args({1, 1, 1})
    ->Args({0, 1, 1})
    ->Args({0, 1, 0})
    ->Args({0, 0, 1})
    ->Args({0, 0, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The encoders compared: the program's (capture_feed.cpp), baresip's defaults as its end
// of BM_ProgramCallCpu sends (its codec in stereo, the bit rate libopus picks, complexity
// 10, the bandwidth at most full), and baresip set as like:1 sets it.
enum class OpusSettings { Program, BaresipDefaults, BaresipLikeOurs };

void BM_OpusEncode(benchmark::State& state) {
  const auto settings = OpusSettings(state.range(0));
  const std::vector<gint16>& pcm = speech();
  constexpr int kFrame = kRate / 50;
  const size_t frames = pcm.size() / kFrame;
  if (frames == 0) return state.SkipWithError("no recording");
  const int channels = settings == OpusSettings::BaresipDefaults ? 2 : 1;
  std::vector<gint16> input(frames * kFrame * channels);
  for (size_t i = 0; i < frames * kFrame; ++i)
    for (int c = 0; c < channels; ++c) input[i * channels + c] = pcm[i];
  int error = OPUS_OK;
  OpusEncoder* enc = opus_encoder_create(kRate, channels, OPUS_APPLICATION_AUDIO, &error);
  if (!enc) return state.SkipWithError(opus_strerror(error));
  switch (settings) {
    case OpusSettings::Program:
      opus_encoder_ctl(enc, OPUS_SET_BITRATE(32000));
      opus_encoder_ctl(enc, OPUS_SET_COMPLEXITY(9));
      opus_encoder_ctl(enc, OPUS_SET_VBR(1));
      opus_encoder_ctl(enc, OPUS_SET_VBR_CONSTRAINT(1));
      opus_encoder_ctl(enc, OPUS_SET_BANDWIDTH(OPUS_BANDWIDTH_FULLBAND));
      break;
    case OpusSettings::BaresipDefaults:
      opus_encoder_ctl(enc, OPUS_SET_COMPLEXITY(10));
      opus_encoder_ctl(enc, OPUS_SET_MAX_BANDWIDTH(OPUS_BANDWIDTH_FULLBAND));
      opus_encoder_ctl(enc, OPUS_SET_BITRATE(OPUS_AUTO));
      opus_encoder_ctl(enc, OPUS_SET_FORCE_CHANNELS(OPUS_AUTO));
      opus_encoder_ctl(enc, OPUS_SET_VBR(1));
      break;
    case OpusSettings::BaresipLikeOurs:
      opus_encoder_ctl(enc, OPUS_SET_COMPLEXITY(9));
      opus_encoder_ctl(enc, OPUS_SET_MAX_BANDWIDTH(OPUS_BANDWIDTH_FULLBAND));
      opus_encoder_ctl(enc, OPUS_SET_BITRATE(32000));
      opus_encoder_ctl(enc, OPUS_SET_FORCE_CHANNELS(1));
      opus_encoder_ctl(enc, OPUS_SET_VBR(1));
      break;
  }
  unsigned char packet[1276];
  double cpu = 0, bytes = 0, audio = 0;
  std::map<std::string, int> modes;
  for (auto _ : state) {
    timespec a{}, b{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
    for (size_t f = 0; f < frames; ++f) {
      const int n = opus_encode(enc, input.data() + f * kFrame * channels, kFrame, packet, sizeof packet);
      if (n <= 0) continue;
      bytes += n;
      // The TOC byte: configurations 0-11 SILK, 12-15 hybrid, 16-31 CELT, each by bandwidth.
      const int config = packet[0] >> 3;
      static const char* const kModes[32] = {
          "SILK NB",   "SILK NB",   "SILK NB",   "SILK NB",   "SILK MB",   "SILK MB",  "SILK MB",  "SILK MB",
          "SILK WB",   "SILK WB",   "SILK WB",   "SILK WB",   "hybrid SWB", "hybrid SWB", "hybrid FB", "hybrid FB",
          "CELT NB",   "CELT NB",   "CELT NB",   "CELT NB",   "CELT WB",   "CELT WB",  "CELT WB",  "CELT WB",
          "CELT SWB",  "CELT SWB",  "CELT SWB",  "CELT SWB",  "CELT FB",   "CELT FB",  "CELT FB",  "CELT FB"};
      const std::string mode = kModes[config];
      ++modes[mode + ((packet[0] & 4) ? " stereo" : " mono")];
    }
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
    const double seconds = double(b.tv_sec - a.tv_sec) + double(b.tv_nsec - a.tv_nsec) / 1e9;
    state.SetIterationTime(seconds);
    cpu += seconds;
    audio += double(frames) / 50;
  }
  opus_encoder_destroy(enc);
  state.counters["cpu_ms_per_s_of_audio"] = 1000 * cpu / audio;
  state.counters["kbit_per_s"] = bytes * 8 / audio / 1000;
  static const char* const kNames[] = {"the program's", "baresip's defaults", "baresip as like:1 sets it"};
  std::string line = std::string("libopus, ") + kNames[state.range(0)] + ": " + std::to_string(1000 * cpu / audio) +
                     " ms per s of audio, " + std::to_string(bytes * 8 / audio / 1000) + " kbit/s;";
  for (const auto& [mode, n] : modes) line += " " + mode + " " + std::to_string(n * 100 / std::max(1, int(audio * 50))) + "%";
  std::fprintf(stderr, "%s (load average %.1f)\n", line.c_str(), kqbench::loadAverage());
}
BENCHMARK(BM_OpusEncode)->ArgName("settings")->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Sinks' monitors recorded on one clock: each sample's time is that of its buffer.
class Monitors {
 public:
  explicit Monitors(const QStringList& sinks) {
    gst_init(nullptr, nullptr);
    pipeline_ = gst_pipeline_new(nullptr);
    // The clock of a sound server's stream stops when its stream idles, and both
    // recordings with it.
    GstClock* clock = gst_system_clock_obtain();
    gst_pipeline_use_clock(GST_PIPELINE(pipeline_), clock);
    gst_object_unref(clock);
    for (int i = 0; i < sinks.size(); ++i) {
      auto* branch = new Branch;
      branches_.emplace_back(branch);
      GError* error = nullptr;
      const QString description =
          QStringLiteral("pulsesrc device=%1.monitor buffer-time=1000000 latency-time=5000 ! audioconvert ! audioresample ! "
                         "audio/x-raw,format=F32LE,rate=48000,channels=1 ! appsink sync=false")
              .arg(sinks[i]);
      GstElement* bin = gst_parse_bin_from_description(description.toUtf8().constData(), FALSE, &error);
      if (error) g_error_free(error);
      if (!bin) continue;
      gst_bin_add(GST_BIN(pipeline_), bin);
      GstIterator* it = gst_bin_iterate_sinks(GST_BIN(bin));
      GValue item = G_VALUE_INIT;
      if (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = [](GstAppSink* sink, gpointer data) -> GstFlowReturn {
          auto* b = static_cast<Branch*>(data);
          GstSample* sample = gst_app_sink_pull_sample(sink);
          if (!sample) return GST_FLOW_OK;
          GstBuffer* buffer = gst_sample_get_buffer(sample);
          GstMapInfo map;
          if (GST_BUFFER_PTS_IS_VALID(buffer) && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            const auto* f = reinterpret_cast<const float*>(map.data);
            std::lock_guard lock(b->mutex);
            b->starts.push_back({b->samples.size(), GST_BUFFER_PTS(buffer)});
            b->samples.insert(b->samples.end(), f, f + map.size / sizeof(float));
            gst_buffer_unmap(buffer, &map);
          }
          gst_sample_unref(sample);
          return GST_FLOW_OK;
        };
        gst_app_sink_set_callbacks(GST_APP_SINK(g_value_get_object(&item)), &callbacks, branch, nullptr);
        g_value_unset(&item);
      }
      gst_iterator_free(it);
    }
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
  }
  ~Monitors() {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
  }

  // The times (ns on the shared clock) at which clicks begin on the i-th monitor: where
  // the level in 1 ms steps first rises above a quarter of its loudest after a quiet of
  // at least half a second.
  std::vector<double> clicks(size_t i) {
    Branch& b = *branches_[i];
    std::lock_guard lock(b.mutex);
    constexpr size_t kStep = kRate / 1000;
    std::vector<double> level;
    for (size_t at = 0; at + kStep <= b.samples.size(); at += kStep) {
      double sum = 0;
      for (size_t k = at; k < at + kStep; ++k) sum += double(b.samples[k]) * b.samples[k];
      level.push_back(std::sqrt(sum / kStep));
    }
    const double loudest = level.empty() ? 0 : *std::max_element(level.begin(), level.end());
    std::vector<double> out;
    size_t quietSince = 0;
    for (size_t s = 0; s < level.size(); ++s) {
      if (level[s] < loudest / 4) continue;
      if (s - quietSince >= 500 || out.empty()) out.push_back(timeOf(b, s * kStep));
      quietSince = s;
    }
    return out;
  }

 private:
  struct Branch {
    std::mutex mutex;
    std::vector<float> samples;
    std::vector<std::pair<size_t, GstClockTime>> starts;  // first sample of each buffer, its time
  };
  static double timeOf(const Branch& b, size_t sample) {
    auto it = std::upper_bound(b.starts.begin(), b.starts.end(), sample,
                               [](size_t s, const auto& start) { return s < start.first; });
    if (it == b.starts.begin()) return 0;
    --it;
    return double(it->second) + double(sample - it->first) * 1e9 / kRate;
  }
  GstElement* pipeline_ = nullptr;
  std::vector<std::unique_ptr<Branch>> branches_;
};

// What PulseAudio says of this process's streams: the buffer plus the device latency, in
// ms, of its capture ("source-outputs") or its playback ("sink-inputs").
double streamLatencyMs(kqtest::PulseServer& pulse, const char* kind) {
  QString out;
  pulse.pactl({QStringLiteral("list"), QString::fromLatin1(kind)}, &out);
  const QString pid = QString::number(QCoreApplication::applicationPid());
  static const QRegularExpression latency(QStringLiteral("(?:Buffer|Source|Sink) Latency: (\\d+) usec"));
  double most = 0;
  for (const QString& block : out.split(QRegularExpression(QStringLiteral("\\n(?=Source Output #|Sink Input #)")))) {
    if (!block.contains(QStringLiteral("application.process.id = \"%1\"").arg(pid))) continue;
    double sum = 0;
    for (auto m = latency.globalMatch(block); m.hasNext();) sum += m.next().captured(1).toDouble() / 1000;
    most = std::max(most, sum);
  }
  return most;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_MouthToEar(benchmark::State& state) {
  Lab* lab = Lab::get();
  if (!lab->stack) return state.SkipWithError(lab->error.toStdString().c_str());
  // A click a second: 20 ms of 1 kHz, softened at both ends.
  constexpr int kClicks = 20;
  std::vector<int16_t> clicks(size_t(kRate) * (kClicks + 1));
  for (int c = 0; c < kClicks; ++c)
    for (int i = 0; i < kRate / 50; ++i)
      clicks[size_t(kRate) * c + size_t(kRate / 2 + i)] =
          int16_t(0.5 * 32767 * std::sin(M_PI * i / (kRate / 50)) * std::sin(2 * M_PI * 1000 * i / kRate));
  const QString wav = lab->scratch(QStringLiteral("clicks.wav"));
  if (!kqtest::writeWav(wav, clicks, kRate)) return state.SkipWithError("cannot write the clicks");

  kqtest::ProgramPhone phone;
  if (!phone.registerDemo(*lab->stack)) return state.SkipWithError("the demo user did not register");
  const auto call = phone.dial(QStringLiteral("600"));
  if (!call) return state.SkipWithError("the echo extension did not answer");
  kqtest::waitUntil([] { return false; }, 2000);
  std::vector<double> roundTrips, capture, playback;
  for (auto _ : state) {
    Monitors monitors({QStringLiteral("mouth"), QStringLiteral("speakers")});
    kqtest::waitUntil([] { return false; }, 500);
    {
      kqtest::SoundPlayer player(QStringLiteral("mouth"), wav);
      if (!player.started()) return state.SkipWithError("paplay did not start");
      for (int s = 0; s < kClicks + 1 && player.running(); ++s) {
        kqtest::waitUntil([] { return false; }, 1000);
        capture.push_back(streamLatencyMs(lab->pulse, "source-outputs"));
        playback.push_back(streamLatencyMs(lab->pulse, "sink-inputs"));
      }
    }
    kqtest::waitUntil([] { return false; }, 1000);
    const std::vector<double> said = monitors.clicks(0), heard = monitors.clicks(1);
    for (double t : said) {
      const auto back = std::find_if(heard.begin(), heard.end(), [t](double h) { return h > t + 5e6 && h < t + 9e8; });
      if (back != heard.end()) roundTrips.push_back((*back - t) / 1e6);
    }
    state.SetIterationTime(1);
  }
  core::spawn(call->hangup(), "hang-up");
  kqtest::waitUntil([&] { return call->session->isEnded(); }, 5000);
  if (roundTrips.size() < kClicks / 2) return state.SkipWithError("too few clicks came back");
  std::sort(roundTrips.begin(), roundTrips.end());
  const double m = median(roundTrips), c = median(capture), p = median(playback);
  constexpr double kJitterBufferMs = 60;  // the engine's jitter buffer latency
  state.counters["round_trip_ms_median"] = m;
  state.counters["round_trip_ms_least"] = roundTrips.front();
  state.counters["round_trip_ms_most"] = roundTrips.back();
  state.counters["capture_ms"] = c;
  state.counters["playback_ms"] = p;
  std::fprintf(stderr,
               "mouth to ear through the echo extension, %zu clicks: round trip median %.1f ms (least %.1f, most %.1f); "
               "capture stream %.1f ms, jitter buffer %.0f ms, playback stream %.1f ms, the rest (send path, network, "
               "echo) %.1f ms (load average %.1f)\n",
               roundTrips.size(), m, roundTrips.front(), roundTrips.back(), c, kJitterBufferMs, p,
               m - c - kJitterBufferMs - p, kqbench::loadAverage());
}
BENCHMARK(BM_MouthToEar)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
