#pragma once
// A small Opus decoder element for the far end's audio: Opus packets in (what
// rtpopusdepay gives), 48 kHz mono S16 out, one buffer per packet. A far end's stereo
// is mixed down by the decoder itself.
//
// GStreamer's opusdec goes through libopus's multistream calls, which ask the CPU for
// its features (cpuid) on every packet: on a virtual desktop each ask is a trap to the
// hypervisor, about as costly as decoding the packet. This one uses the single-stream
// decoder, which asks once, when it is made.

#include <gst/gst.h>

namespace webrtc::gst {

// A new decoder element, or null when libopus cannot make a decoder.
GstElement* makeOpusDecoder();

}  // namespace webrtc::gst
