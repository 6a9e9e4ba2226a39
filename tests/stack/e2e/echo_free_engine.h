#pragma once
// A media engine whose captures take other constraints than the call asks for: a test
// turns a part of the microphone's processing off while the call goes on as the program
// makes it.

#include "platform/webrtc/gst/gst_engine.h"

#include <functional>

namespace kqtest {

class ConstrainedEngine : public webrtc::WebRtcEngine {
 public:
  using Adjust = std::function<void(webrtc::AudioConstraints&)>;
  ConstrainedEngine(webrtc::gst::GstEngineOptions options, Adjust adjust)
      : inner_(std::move(options)), devices_(inner_.mediaDevices(), std::move(adjust)) {}
  std::unique_ptr<webrtc::PeerConnection> createPeerConnection(const webrtc::RtcConfiguration& c) override {
    return inner_.createPeerConnection(c);
  }
  webrtc::MediaDevices& mediaDevices() override { return devices_; }

 private:
  class Devices final : public webrtc::MediaDevices {
   public:
    Devices(webrtc::MediaDevices& inner, Adjust adjust) : inner_(inner), adjust_(std::move(adjust)) {}
    QList<webrtc::MediaDeviceInfo> enumerateDevices() override { return inner_.enumerateDevices(); }
    QCoro::Task<webrtc::MediaStream> getUserMedia(webrtc::AudioConstraints constraints) override {
      adjust_(constraints);
      return inner_.getUserMedia(std::move(constraints));
    }
    void selectAudioInput(const QString& id) override { inner_.selectAudioInput(id); }
    QString selectedAudioInput() const override { return inner_.selectedAudioInput(); }
    void selectAudioOutput(const QString& id) override { inner_.selectAudioOutput(id); }
    QString selectedAudioOutput() const override { return inner_.selectedAudioOutput(); }

   private:
    webrtc::MediaDevices& inner_;
    Adjust adjust_;
  };
  webrtc::gst::GstWebRtcEngine inner_;
  Devices devices_;
};

// The engine of a test whose far end plays our own tone back: the microphone's echo
// canceller is off, since a steady tone echoed back is exactly what it removes once it
// has converged, and the test would measure the canceller instead of the call.
class EchoFreeEngine final : public ConstrainedEngine {
 public:
  explicit EchoFreeEngine(webrtc::gst::GstEngineOptions options)
      : ConstrainedEngine(std::move(options), [](webrtc::AudioConstraints& c) { c.echoCancellation = false; }) {}
};

}  // namespace kqtest
