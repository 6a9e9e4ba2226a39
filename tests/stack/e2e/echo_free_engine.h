#pragma once
// The media engine of a test whose far end plays our own tone back: the microphone's
// echo canceller is off, since a steady tone echoed back is exactly what it removes
// once it has converged, and the test would measure the canceller instead of the call.

#include "platform/webrtc/gst/gst_engine.h"

namespace kqtest {

class EchoFreeEngine final : public webrtc::WebRtcEngine {
 public:
  explicit EchoFreeEngine(webrtc::gst::GstEngineOptions options) : inner_(std::move(options)), devices_(inner_.mediaDevices()) {}
  std::unique_ptr<webrtc::PeerConnection> createPeerConnection(const webrtc::RtcConfiguration& c) override {
    return inner_.createPeerConnection(c);
  }
  webrtc::MediaDevices& mediaDevices() override { return devices_; }

 private:
  class Devices final : public webrtc::MediaDevices {
   public:
    explicit Devices(webrtc::MediaDevices& inner) : inner_(inner) {}
    QList<webrtc::MediaDeviceInfo> enumerateDevices() override { return inner_.enumerateDevices(); }
    QCoro::Task<webrtc::MediaStream> getUserMedia(webrtc::AudioConstraints constraints) override {
      constraints.echoCancellation = false;
      return inner_.getUserMedia(std::move(constraints));
    }
    void selectAudioInput(const QString& id) override { inner_.selectAudioInput(id); }
    QString selectedAudioInput() const override { return inner_.selectedAudioInput(); }
    void selectAudioOutput(const QString& id) override { inner_.selectAudioOutput(id); }
    QString selectedAudioOutput() const override { return inner_.selectedAudioOutput(); }

   private:
    webrtc::MediaDevices& inner_;
  };
  webrtc::gst::GstWebRtcEngine inner_;
  Devices devices_;
};

}  // namespace kqtest
