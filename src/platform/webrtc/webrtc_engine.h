#pragma once
// Entry point of the WebRTC audio engine: peer connections and devices.

#include "platform/webrtc/media_devices.h"
#include "platform/webrtc/peer_connection.h"

#include <memory>

namespace webrtc {

class WebRtcEngine {
 public:
  virtual ~WebRtcEngine() = default;
  // Throws WebRtcError when the media framework cannot build a connection (a
  // missing plug-in, for instance).
  virtual std::unique_ptr<PeerConnection> createPeerConnection(const RtcConfiguration& configuration) = 0;
  virtual MediaDevices& mediaDevices() = 0;
};

}  // namespace webrtc
