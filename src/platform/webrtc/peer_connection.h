#pragma once
// One WebRTC peer connection carrying a single audio m-line (unified plan).
//
// Operations that the far end's engine would answer asynchronously are tasks; they
// fail with WebRtcError. Events are signals, always delivered on the thread that
// owns the connection (the Qt event loop), whatever thread the engine noticed them on.

#include "platform/webrtc/media_stream.h"
#include "platform/webrtc/media_types.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>
#include <optional>

namespace webrtc {

class RtpSender {
 public:
  virtual ~RtpSender() = default;
  virtual TrackPtr track() const = 0;
  // Swaps the source of what this sender sends, with no renegotiation. A null track
  // sends nothing.
  virtual void replaceTrack(TrackPtr track) = 0;
};
using SenderPtr = std::shared_ptr<RtpSender>;

class PeerConnection : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~PeerConnection() override = default;

  virtual QCoro::Task<SessionDescription> createOffer(OfferOptions options = {}) = 0;
  virtual QCoro::Task<SessionDescription> createAnswer() = 0;
  // The direction written in a description decides what this side sends and plays
  // once both descriptions are in place, so a caller may rewrite it (hold) before
  // or after setting the description.
  // Callers: pass a named description, never a braced temporary inside the co_await
  // expression; g++ 12 destroys such a temporary twice (use after free).
  virtual QCoro::Task<void> setLocalDescription(const SessionDescription& description) = 0;
  virtual QCoro::Task<void> setRemoteDescription(const SessionDescription& description) = 0;
  virtual void addIceCandidate(const IceCandidate& candidate) = 0;
  // The current descriptions, the local one with every candidate gathered so far.
  virtual std::optional<SessionDescription> localDescription() const = 0;
  virtual std::optional<SessionDescription> remoteDescription() const = 0;

  virtual SignalingState signalingState() const = 0;
  virtual IceGatheringState iceGatheringState() const = 0;
  virtual IceConnectionState iceConnectionState() const = 0;
  virtual PeerConnectionState connectionState() const = 0;

  // The audio transceiver: the direction the next offer or answer asks for, and the
  // one in force after the last completed negotiation.
  virtual void setDirection(Direction direction) = 0;
  virtual Direction direction() const = 0;
  virtual std::optional<Direction> currentDirection() const = 0;

  virtual SenderPtr addTrack(TrackPtr track, const QStringList& streamIds = {}) = 0;
  virtual void removeTrack(const SenderPtr& sender) = 0;
  virtual QList<SenderPtr> senders() const = 0;
  virtual QList<TrackPtr> remoteTracks() const = 0;

  virtual void close() = 0;

 Q_SIGNALS:
  void iceCandidate(const webrtc::IceCandidate& candidate);
  void iceGatheringStateChanged(webrtc::IceGatheringState state);
  // Every host candidate of the local description just set has been announced
  // (iceCandidate); server-reflexive ones, which wait for a STUN server, may follow.
  void hostCandidatesGathered();
  void iceConnectionStateChanged(webrtc::IceConnectionState state);
  void connectionStateChanged(webrtc::PeerConnectionState state);
  void signalingStateChanged(webrtc::SignalingState state);
  void remoteTrack(const webrtc::TrackPtr& track, const QStringList& streamIds);
  // The first decoded audio of the far end reached playback.
  void remoteAudioStarted();
  void negotiationNeeded();
};

}  // namespace webrtc
