/*
 * Runs each tone through its own pipeline: an appsrc asks for samples, a callback on the streaming
 * thread fills 10 ms blocks from the generator, and conversion and resampling adapt them to the
 * sink. The end of the stream or an error is seen on the bus and queued to the player's thread,
 * where the pipeline is torn down and finished() is emitted. A generation number ties each report
 * to the pipeline that sent it, so a late one cannot stop a newer tone.
 */
#include "platform/call_kit/tone_player.h"

#include "loggers/log_output.h"

#include <QMetaObject>
#include <QPointer>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <mutex>

namespace call_kit {

// What the streaming thread reads: the generator, and where to report the end.
struct TonePlayer::Feed {
  std::mutex mutex;
  ToneGenerator generator;
  bool ended = false;
  explicit Feed(TonePattern p) : generator(std::move(p)) {}
};

namespace {

constexpr int kBlockSamples = kToneSampleRate / 100;  // 10 ms

// One is allocated per pipeline and freed by the bus when its sync handler is removed.
struct BusContext {
  QPointer<TonePlayer> player;
  quint64 generation;
};

}  // namespace

TonePlayer::TonePlayer(QObject* parent) : QObject(parent) {}

TonePlayer::~TonePlayer() { stop(); }

bool TonePlayer::play(TonePattern pattern, const std::optional<OutputDevice>& output) {
  stop();
  // This must come before the other elements are made, because makeSink() is what initialises
  // GStreamer.
  GstElement* sink = OutputDevices::makeSink(output);
  if (!sink) return false;
  GstElement* pipeline = gst_pipeline_new("kq-tone");
  GstElement* src = gst_element_factory_make("appsrc", nullptr);
  GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
  GstElement* resample = gst_element_factory_make("audioresample", nullptr);
  if (!pipeline || !src || !convert || !resample) {
    // New elements carry a floating reference; sinking it first turns it into an owned one that
    // the unref can release. Once they are in the pipeline, releasing the pipeline is enough.
    for (GstElement* e : {pipeline, src, convert, resample, sink})
      if (e) gst_object_unref(gst_object_ref_sink(e));
    return false;
  }
  GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate", G_TYPE_INT,
                                      kToneSampleRate, "channels", G_TYPE_INT, 1, "layout", G_TYPE_STRING,
                                      "interleaved", nullptr);
  // The queue counts as full at four blocks: 480 samples * 2 bytes * 4 = 3840 bytes, or 40 ms of
  // sound.
  g_object_set(src, "caps", caps, "format", GST_FORMAT_TIME, "is-live", FALSE, "max-bytes",
               guint64(kBlockSamples * 2 * 4), nullptr);
  gst_caps_unref(caps);
  gst_bin_add_many(GST_BIN(pipeline), src, convert, resample, sink, nullptr);
  if (!gst_element_link_many(src, convert, resample, sink, nullptr)) {
    gst_object_unref(pipeline);
    return false;
  }

  auto feed = std::make_shared<Feed>(std::move(pattern));
  GstAppSrcCallbacks callbacks{};
  callbacks.need_data = [](GstAppSrc* appsrc, guint, gpointer data) {
    auto* f = static_cast<std::shared_ptr<Feed>*>(data)->get();
    std::lock_guard lock(f->mutex);
    // Requests that arrive after the end of the stream was signalled are ignored.
    if (f->ended) return;
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, kBlockSamples * 2, nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    const int n = f->generator.generate(reinterpret_cast<int16_t*>(map.data), kBlockSamples);
    gst_buffer_unmap(buffer, &map);
    if (n > 0) {
      // The last block of a pattern may be short, so the buffer is cut to the samples really
      // written.
      gst_buffer_set_size(buffer, gsize(n) * 2);
      gst_app_src_push_buffer(appsrc, buffer);
    } else {
      gst_buffer_unref(buffer);
    }
    if (f->generator.finished()) {
      f->ended = true;
      gst_app_src_end_of_stream(appsrc);
    }
  };
  // The callback gets its own heap-allocated shared pointer, so the feed lives as long as appsrc
  // may call it, even after the player has dropped feed_.
  gst_app_src_set_callbacks(GST_APP_SRC(src), &callbacks, new std::shared_ptr<Feed>(feed),
                            [](gpointer data) { delete static_cast<std::shared_ptr<Feed>*>(data); });

  const quint64 generation = ++generation_;
  GstBus* bus = gst_element_get_bus(pipeline);
  gst_bus_set_sync_handler(
      bus,
      [](GstBus*, GstMessage* msg, gpointer data) -> GstBusSyncReply {
        auto* ctx = static_cast<BusContext*>(data);
        const auto type = GST_MESSAGE_TYPE(msg);
        if (type == GST_MESSAGE_EOS || type == GST_MESSAGE_ERROR) {
          QString message;
          if (type == GST_MESSAGE_ERROR) {
            GError* err = nullptr;
            gst_message_parse_error(msg, &err, nullptr);
            message = QString::fromUtf8(err ? err->message : "");
            if (err) g_error_free(err);
          }
          // Delivered on the player's thread; dropped when the player or the
          // pipeline is gone by then.
          QPointer<TonePlayer> player = ctx->player;
          const quint64 gen = ctx->generation;
          const bool error = type == GST_MESSAGE_ERROR;
          if (player)
            QMetaObject::invokeMethod(
                player.data(),
                [player, gen, error, message] {
                  if (player && player->generation_ == gen) player->handleEndOrError(error, message);
                },
                Qt::QueuedConnection);
        }
        // A handler that returns GST_BUS_DROP owns the message and must release it. Dropping every
        // message also keeps them from piling up on a bus that nobody reads.
        gst_message_unref(msg);
        return GST_BUS_DROP;
      },
      new BusContext{this, generation}, [](gpointer data) { delete static_cast<BusContext*>(data); });
  gst_object_unref(bus);

  // Both members are set before the start so that stop() can clean up if it fails. Since stop()
  // also raises the generation, an error already queued by the failed start is discarded and
  // finished() is not emitted.
  pipeline_ = pipeline;
  feed_ = std::move(feed);
  if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    loggers::printLine(QStringLiteral("KestrelioKit plug-in: the tone output did not start"));
    stop();
    return false;
  }
  return true;
}

void TonePlayer::stop() {
  if (!pipeline_) return;
  // Raised before the teardown, so reports already queued by this pipeline no longer match. An
  // explicit stop therefore never leads to finished().
  ++generation_;
  GstElement* pipeline = pipeline_;
  pipeline_ = nullptr;
  gst_element_set_state(pipeline, GST_STATE_NULL);
  GstBus* bus = gst_element_get_bus(pipeline);
  gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
  gst_object_unref(bus);
  gst_object_unref(pipeline);
  feed_.reset();
}

void TonePlayer::handleEndOrError(bool error, const QString& message) {
  if (error) loggers::printLine(QStringLiteral("KestrelioKit plug-in: tone output failed: ") + message);
  // The player is idle before the signal goes out, so a slot may call play() directly.
  stop();
  Q_EMIT finished();
}

}  // namespace call_kit
