#pragma once
// The codecs a call's audio may travel in, and the GStreamer chains that make and take
// each of them.
//
// Opus comes first; G.711 (PCMU, then PCMA) is there for plain SIP phones that have
// nothing else. The microphone's feed always hands over Opus frames (capture_feed.h):
// for G.711 the send chain decodes them again and resamples to 8 kHz, which costs
// little next to what G.711 itself drops.

#include <gst/gst.h>

#include <QList>
#include <QString>
#include <optional>

namespace webrtc::gst {

enum class AudioCodec { Opus, Pcmu, Pcma };

// By its SDP encoding name, any case; none for a codec we do not carry.
std::optional<AudioCodec> audioCodecNamed(const QString& encodingName);
const char* encodingName(AudioCodec codec);

// RTP caps of Opus alone, with its payload type.
GstCaps* opusRtpCaps(int payloadType);
// What a transceiver offers and accepts, in order of preference: Opus with its
// payload type, PCMU (0), PCMA (8).
GstCaps* offeredRtpCaps(int opusPayloadType);

// From the feed's Opus frames to RTP of `codec`, in link order; empty when an element
// is missing (a warning is logged). Floating references, for a bin to take.
QList<GstElement*> makeSendChain(AudioCodec codec, int opusPayloadType);
// From RTP of `codec` to 48 kHz mono S16, as playback takes it; the same otherwise.
QList<GstElement*> makeReceiveChain(AudioCodec codec);

}  // namespace webrtc::gst
