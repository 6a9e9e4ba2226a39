/*
 * Records one capture source as AAC in an MP4 file with a GStreamer pipeline: source, convert,
 * resample, caps filter, encoder, muxer, file sink. start builds and runs it, stop sends end of
 * stream and waits for the muxer to finish, and teardown releases it. Bus messages can arrive on
 * GStreamer's threads, so onBus hands end and error over to the recorder's event loop, where they
 * set eos_ and failed_. Each carries the generation it was posted under, which keeps a late one
 * from touching the next recording.
 */
#include "platform/recorder/audio_recorder.h"

#include "core/time/clock.h"
#include "loggers/log_output.h"

#include <gst/gst.h>

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QFile>
#include <QPointer>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

namespace platform::recorder {

namespace {

constexpr int kStopLimitMs = 5000;

void ensureGst() {
  if (!gst_is_initialized()) gst_init(nullptr, nullptr);
}

QString takeString(gchar* s) {
  QString out = QString::fromUtf8(s ? s : "");
  g_free(s);
  return out;
}

// A sound server also lists what an output plays as a source, of class "monitor". A device without
// properties counts as a real source.
bool isMonitor(GstDevice* device) {
  GstStructure* props = gst_device_get_properties(device);
  if (!props) return false;
  const gchar* cls = gst_structure_get_string(props, "device.class");
  const bool monitor = cls && g_strcmp0(cls, "monitor") == 0;
  gst_structure_free(props);
  return monitor;
}

// The id the WebRTC engine gives the same source: the provider's internal name.
QString deviceId(GstDevice* device) {
  // Not every device type has this property, and g_object_get on an unknown one just logs a
  // warning, so it is looked up first.
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(device), "internal-name")) {
    gchar* name = nullptr;
    g_object_get(device, "internal-name", &name, nullptr);
    QString id = takeString(name);
    if (!id.isEmpty()) return id;
  }
  return takeString(gst_device_get_display_name(device));
}

// Calls fn(device, id, label) for every capture source that is not an output's monitor.
template <class F>
void forEachSource(F fn) {
  ensureGst();
  GstDeviceMonitor* monitor = gst_device_monitor_new();
  gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
  // The monitor is never started, so this is a one-time probe. The list holds the device
  // references and is freed below, so fn must not keep the pointer beyond its call.
  GList* devices = gst_device_monitor_get_devices(monitor);
  for (GList* l = devices; l; l = l->next) {
    auto* device = GST_DEVICE(l->data);
    if (!gst_device_has_classes(device, "Audio/Source") || isMonitor(device)) continue;
    if (fn(device, deviceId(device), takeString(gst_device_get_display_name(device)))) break;
  }
  g_list_free_full(devices, gst_object_unref);
  gst_object_unref(monitor);
}

// The sound server is asked on a worker: its first answer can take tens of milliseconds,
// and the audio settings ask again while the list settles.
QCoro::Task<QList<InputDevice>> probeSources() {
  // The lambda captures nothing, so the probe does not depend on the recorder staying alive.
  auto probing = QtConcurrent::run([] {
    QList<InputDevice> out;
    forEachSource([&](GstDevice*, const QString& id, const QString& label) {
      out.append(InputDevice{id, label});
      return false;
    });
    return out;
  });
  co_return co_await probing;
}

bool hasFactory(const char* name) {
  ensureGst();
  GstElementFactory* f = gst_element_factory_find(name);
  if (!f) return false;
  gst_object_unref(f);
  return true;
}

void console(const QString& line) { loggers::printWrapped(QStringLiteral("AudioRecorder: ") + line); }

class GstAudioRecorder final : public AudioRecorder {
 public:
  explicit GstAudioRecorder(QObject* parent) : AudioRecorder(parent) {}
  ~GstAudioRecorder() override { teardown(); }

  QCoro::Task<bool> hasPermission() override {
    const QList<InputDevice> sources = co_await probeSources();
    // Permission here means that at least one source other than a monitor was found.
    co_return !sources.isEmpty();
  }

  QCoro::Task<bool> isEncoderSupported(AudioEncoder encoder) override {
    co_return encoder == AudioEncoder::aacLc && hasFactory("voaacenc") && hasFactory("mp4mux");
  }

  QCoro::Task<QList<InputDevice>> listInputDevices() override { co_return co_await probeSources(); }

  QCoro::Task<> start(RecordConfig config, QString path) override {
    // A throw inside the coroutine reaches the caller when it awaits the task.
    if (pipeline_) throw RecorderError("a recording is already running");
    if (!hasFactory("voaacenc") || !hasFactory("mp4mux")) throw RecorderError("the AAC-LC encoder is not available");
    GstElement* source = makeSource(config.device);
    if (!source) throw RecorderError("no capture source is available");
    GstElement* pipeline = gst_pipeline_new("recorder");
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* resample = gst_element_factory_make("audioresample", nullptr);
    GstElement* caps = gst_element_factory_make("capsfilter", nullptr);
    GstElement* encoder = gst_element_factory_make("voaacenc", nullptr);
    GstElement* mux = gst_element_factory_make("mp4mux", nullptr);
    GstElement* sink = gst_element_factory_make("filesink", nullptr);
    if (!convert || !resample || !caps || !encoder || !mux || !sink) {
      // Elements are created with a floating reference: ref_sink takes it over and the unref then
      // frees the element. They are not in the pipeline yet, so releasing that alone would leak
      // them.
      for (GstElement* e : {source, convert, resample, caps, encoder, mux, sink})
        if (e) gst_object_unref(gst_object_ref_sink(e));
      gst_object_unref(pipeline);
      throw RecorderError("a GStreamer element is missing");
    }
    // The filter fixes rate and channels, and the two converters before it adapt what the source
    // delivers: with the default config, 48000 Hz mono becomes 44100 Hz stereo.
    GstCaps* raw = gst_caps_new_simple("audio/x-raw", "rate", G_TYPE_INT, config.sampleRate, "channels", G_TYPE_INT,
                                       config.numChannels, nullptr);
    g_object_set(caps, "caps", raw, nullptr);
    gst_caps_unref(raw);
    g_object_set(encoder, "bitrate", config.bitRate, nullptr);
    g_object_set(sink, "location", path.toUtf8().constData(), nullptr);
    // The bin takes over the floating references, so from here unreffing the pipeline frees the
    // elements too.
    gst_bin_add_many(GST_BIN(pipeline), source, convert, resample, caps, encoder, mux, sink, nullptr);
    if (!gst_element_link_many(source, convert, resample, caps, encoder, mux, sink, nullptr)) {
      gst_object_unref(pipeline);
      throw RecorderError("the recording pipeline could not be linked");
    }
    // The first recording gets 1, its teardown raises the count to 2 and the next start takes 3,
    // so a queued message still carrying 1 matches nothing.
    const quint64 generation = ++generation_;
    GstBus* bus = gst_element_get_bus(pipeline);
    // A sync handler runs on whichever thread posts the message. The bus deletes the context
    // through the last argument once the handler is removed.
    gst_bus_set_sync_handler(bus, &GstAudioRecorder::onBus, new BusContext{this, generation},
                             [](gpointer data) { delete static_cast<BusContext*>(data); });
    gst_object_unref(bus);
    pipeline_ = pipeline;
    path_ = path;
    // Reset before the state change, as an error during it may write failed_ at once.
    eos_ = false;
    failed_.clear();
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
      const QString why = failed_.isEmpty() ? QStringLiteral("the capture source did not start") : failed_;
      // teardown comes first so that the sink has closed the file before it is removed.
      teardown();
      QFile::remove(path);
      throw RecorderError(why.toStdString());
    }
    // A source that cannot open reports it as the pipeline starts.
    GstState state = GST_STATE_NULL;
    // Blocks for up to two seconds while the state change settles. The state itself is not looked
    // at; a recorded error is what fails the start.
    gst_element_get_state(pipeline, &state, nullptr, 2 * GST_SECOND);
    if (!failed_.isEmpty()) {
      const QString why = failed_;
      teardown();
      QFile::remove(path);
      throw RecorderError(why.toStdString());
    }
    paused_ = false;
    Q_EMIT stateChanged(RecordState::record);
    co_return;
  }

  QCoro::Task<> pause() override {
    if (!pipeline_ || paused_) co_return;
    // A paused pipeline stops its running time, so the file continues without a gap.
    gst_element_set_state(pipeline_, GST_STATE_PAUSED);
    paused_ = true;
    Q_EMIT stateChanged(RecordState::pause);
  }

  QCoro::Task<> resume() override {
    if (!pipeline_ || !paused_) co_return;
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    paused_ = false;
    Q_EMIT stateChanged(RecordState::record);
  }

  QCoro::Task<std::optional<QString>> stop() override {
    if (!pipeline_) co_return std::nullopt;
    QPointer<GstAudioRecorder> self(this);
    GstElement* pipeline = pipeline_;
    // A paused pipeline would hold the end of stream back, so it must run again first.
    if (paused_) gst_element_set_state(pipeline, GST_STATE_PLAYING);
    const QString path = path_;
    const quint64 generation = generation_;
    // The muxer writes the file's index at the end of the stream: wait for it.
    gst_element_send_event(pipeline, gst_event_new_eos());
    const qint64 began = core::time::monotonicMillis();
    // Sleeping rather than blocking lets the event loop deliver the queued call that sets eos_,
    // but the recorder may also be destroyed meanwhile, hence self. An error, a teardown or the
    // limit ends the wait too: 5000 ms in steps of 10 is about 500 turns at most.
    while (self && generation_ == generation && !eos_ && failed_.isEmpty() &&
           core::time::monotonicMillis() - began < kStopLimitMs)
      co_await core::time::sleep(core::time::Millis(10));
    if (!self) co_return std::nullopt;
    const bool complete = eos_ && generation_ == generation;
    if (!complete) console(QStringLiteral("the recording did not end cleanly: ") + failed_);
    teardown();
    Q_EMIT stateChanged(RecordState::stop);
    if (!complete || QFileInfo(path).size() <= 0) co_return std::nullopt;
    co_return path;
  }

  QCoro::Task<bool> isRecording() override { co_return pipeline_ != nullptr && !paused_; }
  QCoro::Task<bool> isPaused() override { co_return pipeline_ != nullptr && paused_; }

  // Drops the recording without an end of stream and without a signal, so the muxer does not
  // finish the file; stop() is the way to keep it.
  void dispose() override { teardown(); }

 private:
  struct BusContext {
    QPointer<GstAudioRecorder> recorder;
    quint64 generation;
  };

  static GstBusSyncReply onBus(GstBus*, GstMessage* msg, gpointer data) {
    auto* ctx = static_cast<BusContext*>(data);
    const auto type = GST_MESSAGE_TYPE(msg);
    if (type == GST_MESSAGE_EOS || type == GST_MESSAGE_ERROR) {
      QString message;
      if (type == GST_MESSAGE_ERROR) {
        GError* err = nullptr;
        gst_message_parse_error(msg, &err, nullptr);
        message = QString::fromUtf8(err ? err->message : "unknown error");
        if (err) g_error_free(err);
      }
      // Copied out because the queued lambda can run after teardown has deleted the context.
      QPointer<GstAudioRecorder> recorder = ctx->recorder;
      const quint64 gen = ctx->generation;
      const bool error = type == GST_MESSAGE_ERROR;
      if (recorder) {
        // The start waits on this thread for the source: an error it must see at once.
        if (error && QThread::currentThread() == recorder->thread()) recorder->failed_ = message;
        QMetaObject::invokeMethod(
            recorder.data(),
            [recorder, gen, error, message] {
              if (!recorder || recorder->generation_ != gen) return;
              if (error) {
                recorder->failed_ = message;
                console(QStringLiteral("recording failed: ") + message);
              } else {
                recorder->eos_ = true;
              }
            },
            Qt::QueuedConnection);
      }
    }
    // A handler that returns GST_BUS_DROP must release the message itself. Nothing here reads the
    // bus queue, so messages of every type end at this point.
    gst_message_unref(msg);
    return GST_BUS_DROP;
  }

  GstElement* makeSource(const std::optional<InputDevice>& device) {
    ensureGst();
    if (device) {
      GstElement* made = nullptr;
      // A chosen device that is no longer present gives null and start then fails; the default
      // source does not step in.
      forEachSource([&](GstDevice* d, const QString& id, const QString&) {
        if (id != device->id) return false;
        made = gst_device_create_element(d, nullptr);
        return true;
      });
      return made;
    }
    // The default source, without processing of its own.
    if (GstElement* pulse = gst_element_factory_make("pulsesrc", nullptr)) return pulse;
    return gst_element_factory_make("autoaudiosrc", nullptr);
  }

  void teardown() {
    if (!pipeline_) return;
    ++generation_;
    GstElement* pipeline = pipeline_;
    pipeline_ = nullptr;
    paused_ = false;
    // Going to NULL stops the streaming threads and closes the file. They may still post until
    // then, so the handler and its context are removed only afterwards.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(pipeline);
  }

  // Owned; non-null from start to teardown, also while paused.
  GstElement* pipeline_ = nullptr;
  QString path_;
  quint64 generation_ = 0;
  bool paused_ = false;
  // onBus changes this and failed_ on the recorder's own thread, so stop() can poll them without a
  // lock.
  bool eos_ = false;
  QString failed_;
};

}  // namespace

std::unique_ptr<AudioRecorder> createAudioRecorder(QObject* parent) { return std::make_unique<GstAudioRecorder>(parent); }

}  // namespace platform::recorder
