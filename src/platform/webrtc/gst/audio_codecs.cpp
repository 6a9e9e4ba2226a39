/*
 * Describes the call's codecs as RTP caps and builds the GStreamer elements between the feed's
 * Opus frames, RTP and raw audio. Every chain passes through complete, which yields either all its
 * elements or an empty list. The elements come back unlinked, so the caller has to add them to a
 * bin and link them in list order.
 */
#include "platform/webrtc/gst/audio_codecs.h"

#include "platform/webrtc/gst/capture_feed.h"
#include "platform/webrtc/gst/opus_decoder_element.h"

#include <QDebug>

namespace webrtc::gst {
namespace {

constexpr int kPcmuPayloadType = 0;  // static assignments of RFC 3551
constexpr int kPcmaPayloadType = 8;
constexpr const char* kNarrowbandCaps = "audio/x-raw,format=S16LE,rate=8000,channels=1,layout=interleaved";

GstCaps* g711RtpCaps(AudioCodec codec) {
  return gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "audio", "encoding-name", G_TYPE_STRING,
                             encodingName(codec), "payload", G_TYPE_INT,
                             codec == AudioCodec::Pcmu ? kPcmuPayloadType : kPcmaPayloadType, "clock-rate",
                             G_TYPE_INT, 8000, nullptr);
}

GstElement* capsFilter(const char* caps) {
  GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
  if (!filter) return nullptr;
  GstCaps* c = gst_caps_from_string(caps);
  g_object_set(filter, "caps", c, nullptr);
  // The property keeps its own reference, so the one from gst_caps_from_string is given up here.
  gst_caps_unref(c);
  return filter;
}

// All or nothing: a chain with a missing element is no chain.
QList<GstElement*> complete(std::initializer_list<GstElement*> elements, const char* what) {
  QList<GstElement*> chain(elements);
  if (!chain.contains(nullptr)) return chain;
  // New elements carry a floating reference; sinking it first makes the unref an ordinary release
  // that frees them. If only mulawenc is missing, the other four elements of that chain are freed.
  for (GstElement* e : chain)
    if (e) gst_object_unref(gst_object_ref_sink(e));
  qWarning() << "webrtc: the elements to" << what << "are not installed";
  return {};
}

}  // namespace

std::optional<AudioCodec> audioCodecNamed(const QString& name) {
  for (AudioCodec c : {AudioCodec::Opus, AudioCodec::Pcmu, AudioCodec::Pcma})
    if (name.compare(QLatin1String(encodingName(c)), Qt::CaseInsensitive) == 0) return c;
  return std::nullopt;
}

const char* encodingName(AudioCodec codec) {
  switch (codec) {
    case AudioCodec::Opus: return "OPUS";
    case AudioCodec::Pcmu: return "PCMU";
    case AudioCodec::Pcma: return "PCMA";
  }
  // Reached only by a value outside the enum.
  return "OPUS";
}

GstCaps* opusRtpCaps(int payloadType) {
  // Opus is always declared in SDP with 48000 and two channels, so these values do not describe
  // the audio actually sent.
  return gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "audio", "encoding-name", G_TYPE_STRING,
                             "OPUS", "payload", G_TYPE_INT, payloadType, "clock-rate", G_TYPE_INT, 48000,
                             "encoding-params", G_TYPE_STRING, "2", nullptr);
}

GstCaps* offeredRtpCaps(int opusPayloadType) {
  GstCaps* caps = opusRtpCaps(opusPayloadType);
  // gst_caps_append takes ownership of the appended caps, so nothing is released here. The order
  // of appending is the order of preference.
  for (AudioCodec c : {AudioCodec::Pcmu, AudioCodec::Pcma}) gst_caps_append(caps, g711RtpCaps(c));
  return caps;
}

QList<GstElement*> makeSendChain(AudioCodec codec, int opusPayloadType) {
  if (codec == AudioCodec::Opus) {
    GstElement* pay = gst_element_factory_make("rtpopuspay", nullptr);
    // A payloader that could not be made stays null and is left for complete to report.
    if (pay) g_object_set(pay, "pt", guint(opusPayloadType), nullptr);
    return complete({pay}, "send Opus");
  }
  const bool mu = codec == AudioCodec::Pcmu;
  GstElement* pay = gst_element_factory_make(mu ? "rtppcmupay" : "rtppcmapay", nullptr);
  if (pay) g_object_set(pay, "pt", guint(mu ? kPcmuPayloadType : kPcmaPayloadType), nullptr);
  // audioresample changes only the rate, so the decoder must already give mono S16LE; the caps
  // filter after it forces 8000 Hz. For 20 ms of sound that is 160 samples, 320 bytes, which the
  // encoder turns into 160 bytes.
  return complete({makeOpusDecoder(), gst_element_factory_make("audioresample", nullptr), capsFilter(kNarrowbandCaps),
                   gst_element_factory_make(mu ? "mulawenc" : "alawenc", nullptr), pay},
                  "send G.711");
}

QList<GstElement*> makeReceiveChain(AudioCodec codec) {
  if (codec == AudioCodec::Opus)
    return complete({gst_element_factory_make("rtpopusdepay", nullptr), makeOpusDecoder()}, "decode Opus");
  const bool mu = codec == AudioCodec::Pcmu;
  // The mirror of sending: 160 samples at 8 kHz become 960 at 48 kHz, so playback gets the same
  // format whichever codec the call uses.
  return complete({gst_element_factory_make(mu ? "rtppcmudepay" : "rtppcmadepay", nullptr),
                   gst_element_factory_make(mu ? "mulawdec" : "alawdec", nullptr),
                   gst_element_factory_make("audioresample", nullptr), capsFilter(CaptureFeed::kCaptureCaps)},
                  "decode G.711");
}

}  // namespace webrtc::gst
