#pragma once
// The WebRTC audio engine on GStreamer: webrtcbin for ICE (libnice), DTLS-SRTP and
// RTP; Opus; webrtcdsp for echo cancellation, noise suppression and gain control;
// PulseAudio for devices.

#include "platform/webrtc/webrtc_engine.h"

#include <gst/gst.h>

#include <functional>
#include <memory>

namespace webrtc::gst {

struct GstEngineOptions {
  // Builds the capture element of an input device (empty id: the system default),
  // or returns null when there is no such device. Unset: PulseAudio.
  std::function<GstElement*(const QString& deviceId)> makeSource;
  // Builds the playback element of an output device (empty id: the system default).
  // Unset: PulseAudio.
  std::function<GstElement*(const QString& deviceId)> makeSink;
  // Addresses ICE gathers candidates on; empty means every interface. A host whose
  // only interface is loopback needs "127.0.0.1" here.
  QStringList localAddresses;
  // Watch the device providers for hot-plug.
  bool monitorDevices = true;
};

class GstMediaDevices;

class GstWebRtcEngine final : public WebRtcEngine {
 public:
  // The first engine of the process starts preparing what every call needs (the DTLS
  // certificate, the plug-ins) on a worker thread: make it at start-up, not at the call.
  explicit GstWebRtcEngine(GstEngineOptions options = {});
  // Whether that preparation is done.
  static bool mediaReady();
  // Starts GStreamer on a worker thread (its first start reads, or on a new machine
  // builds, the plug-in registry): called early at start-up, so the engine made later
  // on the event loop finds it started.
  static void startLibraryInBackground();
  ~GstWebRtcEngine() override;
  std::unique_ptr<PeerConnection> createPeerConnection(const RtcConfiguration& configuration) override;
  MediaDevices& mediaDevices() override;

 private:
  std::shared_ptr<const GstEngineOptions> options_;
  std::unique_ptr<GstMediaDevices> devices_;
};

}  // namespace webrtc::gst
