/*
 * Implements a GStreamer element that turns Opus packets into 48 kHz mono 16-bit PCM through
 * libopus. The factory function creates the element with its decoder and two pads, and gives null
 * if libopus could not supply a decoder. Upstream caps are swapped for the one fixed raw format,
 * then each packet is decoded and pushed downstream within the same chain call. The decoder
 * carries state from packet to packet, so a flush resets it, and it lives until the element is
 * finalized.
 */
#include "platform/webrtc/gst/opus_decoder_element.h"

#include "platform/webrtc/gst/gst_support.h"

#include <opus/opus.h>

namespace webrtc::gst {
namespace {

constexpr int kRate = 48000;
// 48000 * 120 / 1000 = 5760 samples, so the output buffer for each packet starts at 11520 bytes.
constexpr int kMaxFrameSamples = kRate * 120 / 1000;  // Opus's longest packet
constexpr const char* kRawCaps = "audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved";

struct KqOpusDec {
  GstElement parent;
  GstPad* sink;
  GstPad* src;
  OpusDecoder* decoder;
};
struct KqOpusDecClass {
  GstElementClass parent_class;
};

GstStaticPadTemplate sinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/x-opus"));
GstStaticPadTemplate srcTemplate = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved"));

GType kqOpusDecType();
KqOpusDec* self(GstObject* parent) { return reinterpret_cast<KqOpusDec*>(parent); }

// Owns `in` and must release it on every path; `out` is either dropped here or handed to
// gst_pad_push, which takes it.
GstFlowReturn chain(GstPad*, GstObject* parent, GstBuffer* in) {
  KqOpusDec* d = self(parent);
  GstBuffer* out = gst_buffer_new_allocate(nullptr, kMaxFrameSamples * sizeof(opus_int16), nullptr);
  GstMapInfo packet;
  GstMapInfo pcm;
  // Stays negative if either buffer cannot be mapped, so that case leaves through the same branch
  // as a decoding error.
  int samples = -1;
  if (gst_buffer_map(in, &packet, GST_MAP_READ)) {
    if (gst_buffer_map(out, &pcm, GST_MAP_WRITE)) {
      samples = opus_decode(d->decoder, packet.data, opus_int32(packet.size),
                            reinterpret_cast<opus_int16*>(pcm.data), kMaxFrameSamples, 0);
      gst_buffer_unmap(out, &pcm);
    }
    gst_buffer_unmap(in, &packet);
  }
  if (samples <= 0) {
    // A damaged packet is lost audio, as if it had not come.
    gst_buffer_unref(out);
    gst_buffer_unref(in);
    // Returning OK keeps the stream running; an error here would travel upstream and could stop
    // the flow over one packet.
    return GST_FLOW_OK;
  }
  // Trims the buffer to what was decoded: a 20 ms packet gives 960 samples, hence 1920 bytes and a
  // duration of 960 / 48000 s = 20 ms.
  gst_buffer_set_size(out, gsize(samples) * sizeof(opus_int16));
  GST_BUFFER_PTS(out) = GST_BUFFER_PTS(in);
  GST_BUFFER_DURATION(out) = gst_util_uint64_scale_int(GstClockTime(samples), GST_SECOND, kRate);
  if (GST_BUFFER_IS_DISCONT(in)) GST_BUFFER_FLAG_SET(out, GST_BUFFER_FLAG_DISCONT);
  gst_buffer_unref(in);
  return gst_pad_push(d->src, out);
}

gboolean sinkEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
  KqOpusDec* d = self(parent);
  switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_CAPS: {
      // Whatever the far end's channels, the decoder makes mono.
      gst_event_unref(event);
      GstCaps* caps = gst_caps_from_string(kRawCaps);
      // The incoming caps event was consumed above, so this new one must go out in its place for
      // downstream to know the format before the first buffer.
      const gboolean ok = gst_pad_push_event(d->src, gst_event_new_caps(caps));
      gst_caps_unref(caps);
      return ok;
    }
    case GST_EVENT_FLUSH_STOP:
      // Audio after a flush does not follow on from what came before, so the prediction state is
      // cleared before the event is forwarded.
      opus_decoder_ctl(d->decoder, OPUS_RESET_STATE);
      return gst_pad_event_default(pad, parent, event);
    default:
      return gst_pad_event_default(pad, parent, event);
  }
}

// Both pads answer a caps query with their template, narrowed by the asker's filter:
// the decoder takes mono and stereo Opus alike and gives its one raw format.
gboolean templateCapsQuery(GstPad* pad, GstObject* parent, GstQuery* query) {
  if (GST_QUERY_TYPE(query) == GST_QUERY_CAPS) {
    // The template caps come as a reference of our own, which answerCapsQuery releases.
    answerCapsQuery(query, gst_pad_get_pad_template_caps(pad));
    return TRUE;
  }
  return gst_pad_query_default(pad, parent, query);
}

void finalize(GObject* object) {
  KqOpusDec* d = reinterpret_cast<KqOpusDec*>(object);
  if (d->decoder) opus_decoder_destroy(d->decoder);
  // Chains up so that GstElement frees its own part. The parent is looked up from the instance's
  // class, which relies on this type having no subclasses.
  G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

void classInit(gpointer klass, gpointer) {
  G_OBJECT_CLASS(klass)->finalize = finalize;
  auto* element = GST_ELEMENT_CLASS(klass);
  gst_element_class_add_static_pad_template(element, &sinkTemplate);
  gst_element_class_add_static_pad_template(element, &srcTemplate);
  gst_element_class_set_static_metadata(element, "Opus decoder for calls", "Codec/Decoder/Audio",
                                        "Decodes Opus packets to 48 kHz mono", "kestrelio");
}

void instanceInit(GTypeInstance* instance, gpointer) {
  KqOpusDec* d = reinterpret_cast<KqOpusDec*>(instance);
  int error = OPUS_OK;
  // A failure leaves the decoder null; this function cannot report it, so makeOpusDecoder checks
  // afterwards.
  d->decoder = opus_decoder_create(kRate, 1, &error);
  d->sink = gst_pad_new_from_static_template(&sinkTemplate, "sink");
  gst_pad_set_chain_function(d->sink, chain);
  gst_pad_set_event_function(d->sink, sinkEvent);
  gst_pad_set_query_function(d->sink, templateCapsQuery);
  gst_element_add_pad(GST_ELEMENT(d), d->sink);
  d->src = gst_pad_new_from_static_template(&srcTemplate, "src");
  gst_pad_set_query_function(d->src, templateCapsQuery);
  gst_pad_use_fixed_caps(d->src);
  gst_element_add_pad(GST_ELEMENT(d), d->src);
}

GType kqOpusDecType() {
  // The static local registers the type once, even when threads race here; a type name can be
  // registered only once.
  static const GType type = [] {
    const GTypeInfo info{sizeof(KqOpusDecClass), nullptr, nullptr, classInit, nullptr, nullptr,
                         sizeof(KqOpusDec),      0,       instanceInit, nullptr};
    return g_type_register_static(GST_TYPE_ELEMENT, "KqOpusDec", &info, GTypeFlags(0));
  }();
  return type;
}

}  // namespace

GstElement* makeOpusDecoder() {
  auto* d = reinterpret_cast<KqOpusDec*>(g_object_new(kqOpusDecType(), nullptr));
  if (!d->decoder) {
    // A new element has a floating reference; sinking it first makes it ours, so the unref
    // destroys the element.
    gst_object_unref(gst_object_ref_sink(d));
    return nullptr;
  }
  return GST_ELEMENT(d);
}

}  // namespace webrtc::gst
