#include "platform/webrtc/gst/gst_engine.h"

#include "platform/webrtc/gst/gst_media_devices.h"
#include "platform/webrtc/gst/gst_peer_connection.h"
#include "platform/webrtc/gst/gst_support.h"

#include <gst/webrtc/webrtc.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace webrtc::gst {
namespace {

std::atomic<bool> mediaPrepared{false};

// One offer made and thrown away: the first offer of a process also sets up what
// every later one reuses (network interface lists, SDP and DTLS plumbing).
void rehearseOffer() {
  GstElement* pipeline = gst_pipeline_new(nullptr);
  GstElement* webrtc = gst_element_factory_make("webrtcbin", nullptr);
  if (!pipeline || !webrtc) {
    if (webrtc) gst_object_unref(gst_object_ref_sink(webrtc));
    if (pipeline) gst_object_unref(pipeline);
    return;
  }
  gst_bin_add(GST_BIN(pipeline), webrtc);
  GstCaps* caps = gst_caps_from_string(
      "application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000,encoding-params=(string)2");
  GstWebRTCRTPTransceiver* transceiver = nullptr;
  g_signal_emit_by_name(webrtc, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV, caps, &transceiver);
  gst_caps_unref(caps);
  if (transceiver) gst_object_unref(transceiver);
  if (gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
    GstPromise* promise = gst_promise_new();
    g_signal_emit_by_name(webrtc, "create-offer", nullptr, promise);
    gst_promise_wait(promise);
    gst_promise_unref(promise);
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
}

// What the first call would otherwise wait for: the process's DTLS certificate (an
// RSA key, a quarter of a second; every webrtcbin of the process shares it, made by
// the first DTLS element), the plug-ins a call loads and a first offer.
std::mutex preparerMutex;
// Never destroyed: a std::thread still joinable at exit would end the process.
std::thread* preparer = nullptr;

void prepareMedia() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::lock_guard lock(preparerMutex);
    preparer = new std::thread([] {
      ensureInitialised();
      for (const char* factory : {"dtlsdec", "rtpopuspay", "rtpopusdepay", "webrtcdsp",
                                  "webrtcechoprobe", "audioresample", "audioconvert"})
        if (GstElement* e = gst_element_factory_make(factory, nullptr)) gst_object_unref(gst_object_ref_sink(e));
      rehearseOffer();
      mediaPrepared = true;
    });
  });
}

// The preparation must not outlive the engines: a process ending while it still
// makes the key tears OpenSSL down under it.
void finishPreparation() {
  std::lock_guard lock(preparerMutex);
  if (preparer && preparer->joinable()) preparer->join();
}

}  // namespace

GstWebRtcEngine::GstWebRtcEngine(GstEngineOptions options)
    : options_(std::make_shared<const GstEngineOptions>(std::move(options))),
      devices_(std::make_unique<GstMediaDevices>(options_)) {
  prepareMedia();
}

bool GstWebRtcEngine::mediaReady() { return mediaPrepared; }

void GstWebRtcEngine::startLibraryInBackground() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Detached: it ends with the library started; an engine made meanwhile waits for it
    // in ensureInitialised.
    std::thread([] {
      ensureInitialised();
      // The audio device providers are loaded here too: the device list made on the event
      // loop would otherwise load their modules there.
      GList* providers = gst_device_provider_factory_list_get_device_providers(GST_RANK_MARGINAL);
      for (GList* p = providers; p; p = p->next) {
        if (GstPluginFeature* loaded = gst_plugin_feature_load(GST_PLUGIN_FEATURE(p->data))) gst_object_unref(loaded);
      }
      gst_plugin_feature_list_free(providers);
    }).detach();
  });
}

GstWebRtcEngine::~GstWebRtcEngine() { finishPreparation(); }

std::unique_ptr<PeerConnection> GstWebRtcEngine::createPeerConnection(const RtcConfiguration& configuration) {
  return std::make_unique<GstPeerConnection>(configuration, options_, devices_.get());
}

MediaDevices& GstWebRtcEngine::mediaDevices() { return *devices_; }

}  // namespace webrtc::gst
