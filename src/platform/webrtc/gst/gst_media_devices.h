#pragma once

#include "platform/webrtc/gst/call_stream_keeper.h"
#include "platform/webrtc/gst/gst_engine.h"
#include "platform/webrtc/gst/gst_support.h"
#include "platform/webrtc/media_devices.h"

#include "core/coro/lifetime.h"

#include <future>

namespace webrtc::gst {

class GstMediaDevices final : public MediaDevices {
  Q_OBJECT
 public:
  explicit GstMediaDevices(std::shared_ptr<const GstEngineOptions> options);
  ~GstMediaDevices() override;

  QList<MediaDeviceInfo> enumerateDevices() override;
  QCoro::Task<MediaStream> getUserMedia(AudioConstraints constraints) override;
  void selectAudioInput(const QString& deviceId) override;
  QString selectedAudioInput() const override { return input_; }
  void selectAudioOutput(const QString& deviceId) override;
  QString selectedAudioOutput() const override { return output_; }

  // The device a capture of `deviceId` uses: the chosen input for "default".
  QString resolveInput(const QString& deviceId) const;
  GstElement* makeSource(const QString& resolvedDeviceId) const;
  GstElement* makeSink(const QString& deviceId) const;

 private:
  std::shared_ptr<const GstEngineOptions> options_;
  // Made and started on a thread of its own (see the constructor).
  std::shared_future<GstDeviceMonitor*> monitor_;
  // Whether the sound server is PipeWire's PulseAudio server (asked on the same thread).
  std::shared_future<bool> onPipeWire_;
  RelayPtr relay_;
  QString input_;
  QString output_;
  struct SourceFacts;
  std::shared_ptr<SourceFacts> sourceFacts_;
  // The calls' streams stay on the chosen devices (none with test elements).
  std::unique_ptr<CallStreamKeeper> keeper_;
  core::Lifetime lifetime_;  // last: ends first
};

}  // namespace webrtc::gst
