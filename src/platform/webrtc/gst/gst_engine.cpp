#include "platform/webrtc/gst/gst_engine.h"

#include "platform/webrtc/gst/gst_media_devices.h"
#include "platform/webrtc/gst/gst_peer_connection.h"
#include "platform/webrtc/gst/gst_support.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace webrtc::gst {
namespace {

std::atomic<bool> mediaPrepared{false};

// What the first call would otherwise wait for: the process's DTLS certificate (an
// RSA key, a quarter of a second; every webrtcbin of the process shares it, made by
// the first DTLS element) and the plug-ins a call loads.
void prepareMedia() {
  static std::once_flag once;
  std::call_once(once, [] {
    ensureInitialised();
    std::thread([] {
      for (const char* factory : {"dtlsdec", "webrtcbin", "opusenc", "opusdec", "rtpopuspay", "rtpopusdepay",
                                  "webrtcdsp", "webrtcechoprobe", "audioresample", "audioconvert"})
        if (GstElement* e = gst_element_factory_make(factory, nullptr)) gst_object_unref(gst_object_ref_sink(e));
      mediaPrepared = true;
    }).detach();
  });
}

}  // namespace

GstWebRtcEngine::GstWebRtcEngine(GstEngineOptions options)
    : options_(std::make_shared<const GstEngineOptions>(std::move(options))),
      devices_(std::make_unique<GstMediaDevices>(options_)) {
  prepareMedia();
}

bool GstWebRtcEngine::mediaReady() { return mediaPrepared; }

GstWebRtcEngine::~GstWebRtcEngine() = default;

std::unique_ptr<PeerConnection> GstWebRtcEngine::createPeerConnection(const RtcConfiguration& configuration) {
  return std::make_unique<GstPeerConnection>(configuration, options_, devices_.get());
}

MediaDevices& GstWebRtcEngine::mediaDevices() { return *devices_; }

}  // namespace webrtc::gst
