#pragma once
// A peer connection over webrtcbin.
//
// webrtcbin (GStreamer 1.22) cannot change a transceiver's direction once it has
// been negotiated and has no ICE restart. So webrtcbin always sees sendrecv: the
// directions of the descriptions we are given are applied on the media instead, a
// valve before the encoder for sending and the playback gain for receiving. An ICE
// restart (new credentials, ours or the far end's) builds a fresh webrtcbin with
// its own transport and moves the audio onto it.

#include "platform/webrtc/gst/gst_engine.h"
#include "platform/webrtc/gst/gst_support.h"
#include "platform/webrtc/peer_connection.h"
#include "platform/webrtc/sdp_text.h"

#include <gst/webrtc/webrtc.h>

#include "core/time/clock.h"

#include <QPointer>
#include <functional>
#include <vector>

namespace webrtc::gst {

class GstMediaDevices;

class GstPeerConnection final : public PeerConnection {
  Q_OBJECT
 public:
  GstPeerConnection(RtcConfiguration configuration, std::shared_ptr<const GstEngineOptions> options,
                    GstMediaDevices* devices);
  ~GstPeerConnection() override;

  QCoro::Task<SessionDescription> createOffer(OfferOptions options) override;
  QCoro::Task<SessionDescription> createAnswer() override;
  QCoro::Task<void> setLocalDescription(const SessionDescription& description) override;
  QCoro::Task<void> setRemoteDescription(const SessionDescription& description) override;
  void addIceCandidate(const IceCandidate& candidate) override;
  std::optional<SessionDescription> localDescription() const override;
  std::optional<SessionDescription> remoteDescription() const override { return remote_; }

  SignalingState signalingState() const override { return signaling_; }
  IceGatheringState iceGatheringState() const override { return gathering_; }
  IceConnectionState iceConnectionState() const override { return ice_; }
  PeerConnectionState connectionState() const override { return connection_; }

  void setDirection(Direction direction) override { wanted_ = direction; }
  Direction direction() const override { return wanted_; }
  std::optional<Direction> currentDirection() const override { return current_; }

  SenderPtr addTrack(TrackPtr track, const QStringList& streamIds) override;
  void removeTrack(const SenderPtr& sender) override;
  QList<SenderPtr> senders() const override;
  QList<TrackPtr> remoteTracks() const override { return remoteTracks_; }

  void close() override;

 private:
  class Sender;
  struct Generation;
  friend struct Generation;

  std::unique_ptr<Generation> buildGeneration();
  void promote(std::unique_ptr<Generation> next);
  void attachSource();
  void watchSenderTrack();
  void settleDtlsRole();
  void followAnswer(const QString& answer);
  void applyMedia();
  void onRemotePad(GstElement* volume, const QString& padName);
  void updateState(const char* property);
  void watchInbound();
  void watchLoops();
  void checkLiveness();
  void setIceState(IceConnectionState s);
  void setGatheringState(IceGatheringState s);
  // Runs `then` on our thread once webrtcbin has worked through every task queued
  // before this call (candidates it has yet to hand over among them).
  void afterQueuedTasks(Generation& g, std::function<void(GstPeerConnection*)> then);
  QCoro::Task<QString> runDescriptionPromise(Generation& g, const char* signal, GstWebRTCSessionDescription* desc);
  QCoro::Task<QString> askDescription(Generation& g, const char* signal);
  void throwIfClosed() const;
  QString carryOrigin(QString sdp) const;

  RtcConfiguration configuration_;
  std::shared_ptr<const GstEngineOptions> options_;
  QPointer<GstMediaDevices> devices_;
  std::unique_ptr<Generation> gen_;
  std::unique_ptr<Generation> pendingRestart_;  // built by an ICE-restart offer

  std::shared_ptr<Sender> sender_;
  QList<TrackPtr> remoteTracks_;
  QList<QMetaObject::Connection> trackConnections_;
  QList<QMetaObject::Connection> senderTrackConnections_;

  std::optional<SessionDescription> local_;
  std::optional<SessionDescription> remote_;
  Direction wanted_ = Direction::SendRecv;
  std::optional<Direction> current_;
  int payloadType_ = 111;
  QString originLine_;  // our first o= line: later offers keep its session id
  quint64 originVersion_ = 0;

  SignalingState signaling_ = SignalingState::Stable;
  IceGatheringState gathering_ = IceGatheringState::New;
  IceConnectionState ice_ = IceConnectionState::New;
  IceConnectionState engineIce_ = IceConnectionState::New;  // as webrtcbin last said
  PeerConnectionState engineConnection_ = PeerConnectionState::New;
  gint64 upSince_ = 0;
  core::time::Timer livenessTimer_;
  PeerConnectionState connection_ = PeerConnectionState::New;
  QList<IceCandidate> gathered_;
  bool closed_ = false;
  std::vector<std::weak_ptr<Pending<QString>>> pending_;
};

}  // namespace webrtc::gst
