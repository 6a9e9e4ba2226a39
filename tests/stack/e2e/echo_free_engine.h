#pragma once
// A media engine whose captures take other constraints than the call asks for: a test
// turns a part of the microphone's processing off while the call goes on as the program
// makes it.

#include "app/call_wiring.h"
#include "platform/webrtc/gst/gst_engine.h"
#include "../../platform/webrtc/tools/playback_sink.h"
#include "../../platform/webrtc/tools/tone_source.h"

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

// Every later call session of the program gets this engine with our 440 Hz tone as its
// microphone and what its speaker plays collected in `playback`.
inline void useToneInCollectedOut(Playback& playback) {
  app::setCallEngineFactory([&playback]() -> std::unique_ptr<webrtc::WebRtcEngine> {
    webrtc::gst::GstEngineOptions options = toneEngineOptions();
    options.makeSource = [](const QString&) { return makeToneSource(QStringLiteral("tone:440")); };
    options.makeSink = [&playback](const QString&) { return collectingSink(&playback); };
    return std::make_unique<EchoFreeEngine>(options);
  });
}

}  // namespace kqtest
