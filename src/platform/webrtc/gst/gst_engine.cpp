#include "platform/webrtc/gst/gst_engine.h"

#include "platform/webrtc/gst/gst_media_devices.h"
#include "platform/webrtc/gst/gst_peer_connection.h"

namespace webrtc::gst {

GstWebRtcEngine::GstWebRtcEngine(GstEngineOptions options)
    : options_(std::make_shared<const GstEngineOptions>(std::move(options))),
      devices_(std::make_unique<GstMediaDevices>(options_)) {}

GstWebRtcEngine::~GstWebRtcEngine() = default;

std::unique_ptr<PeerConnection> GstWebRtcEngine::createPeerConnection(const RtcConfiguration& configuration) {
  return std::make_unique<GstPeerConnection>(configuration, options_, devices_.get());
}

MediaDevices& GstWebRtcEngine::mediaDevices() { return *devices_; }

}  // namespace webrtc::gst
