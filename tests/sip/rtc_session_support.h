/*
 * Stands in for the WebRTC layer so that a call session can be driven without real media or
 * network. The engine hands out peer connections that copy its flags at creation, so a test sets
 * those flags before the session asks for a connection and reaches it afterwards through last().
 * Descriptions are constant text, and candidates collect in one string that is added whenever the
 * local description is read. Failures injected into connection and microphone calls are thrown
 * after the call was logged or counted, so a test can check both the attempt and its outcome.
 */
#pragma once
// A scripted WebRTC engine for call-session tests: peer connections answer at
// once with fixed descriptions, gather candidates when the test says so (or at
// once), and record what the session asked of them.

#include "platform/webrtc/media_devices.h"
#include "platform/webrtc/peer_connection.h"
#include "platform/webrtc/webrtc_engine.h"

#include <QPointer>
#include <QStringList>

#include <memory>
#include <vector>

namespace kqtest {

// An offer says actpass and leaves the DTLS role open; an answer has to choose and takes active.
// Any type other than "offer" counts as an answer. The text ends inside the audio section, so
// complete "a=candidate:..." lines with their CRLF can be appended and belong to it.
inline QString engineSdp(const QString& type, const QString& candidates = {}) {
  return QStringLiteral(
             "v=0\r\no=- 4611731400430051336 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\na=group:BUNDLE 0\r\n"
             "m=audio 9 UDP/TLS/RTP/SAVPF 96\r\nc=IN IP4 0.0.0.0\r\na=rtpmap:96 OPUS/48000/2\r\n"
             "a=setup:%1\r\na=mid:0\r\na=sendrecv\r\na=ice-ufrag:ufrag\r\na=ice-pwd:pwd\r\n")
             .arg(type == QLatin1String("offer") ? QStringLiteral("actpass") : QStringLiteral("active")) +
         candidates;
}

class ScriptedSender final : public webrtc::RtpSender {
 public:
  explicit ScriptedSender(webrtc::TrackPtr track) : track_(std::move(track)) {}
  webrtc::TrackPtr track() const override { return track_; }
  void replaceTrack(webrtc::TrackPtr track) override {
    ++replaced;
    track_ = std::move(track);
  }
  int replaced = 0;

 private:
  webrtc::TrackPtr track_;
};

class ScriptedPeerConnection final : public webrtc::PeerConnection {
 public:
  QList<webrtc::SenderPtr> senderList;
  QList<webrtc::OfferOptions> offers;
  // Stores the state before signalling, so a slot that reads iceConnectionState() sees the new
  // value. The signal goes out even when the state did not change.
  void setIceState(webrtc::IceConnectionState state) {
    ice_ = state;
    Q_EMIT iceConnectionStateChanged(state);
  }
  // Gathering: at once inside setLocalDescription, or left to the test.
  bool gatherAtOnce = true;
  bool failCreateOffer = false;
  bool failCreateAnswer = false;
  bool failSetRemote = false;
  QStringList calls;
  QList<webrtc::SessionDescription> remoteSet;
  QList<webrtc::TrackPtr> tracks;
  bool closed = false;
  QString candidates;
  int restarts = 0;
  // What the media reports; tests set it where the call manager asks.
  webrtc::PeerConnectionState connection = webrtc::PeerConnectionState::New;

  // The body is a coroutine, so the error for failCreateOffer travels in the task and surfaces
  // where that is awaited, not at the call itself.
  QCoro::Task<webrtc::SessionDescription> createOffer(webrtc::OfferOptions options) override {
    calls << QStringLiteral("createOffer");
    offers << options;
    // A restart gathers anew, as the engine does, and says so.
    if (options.iceRestart) {
      ++restarts;
      candidates.clear();
      // Back to New because setLocalDescription gathers only while the state is not Complete;
      // otherwise a restarted offer would keep the candidate list just emptied. Nothing is
      // signalled here; the next signal is the one for Gathering.
      gathering_ = webrtc::IceGatheringState::New;
    }
    if (failCreateOffer) throw webrtc::WebRtcError(QStringLiteral("no offer"));
    co_return webrtc::SessionDescription{webrtc::SdpType::Offer, engineSdp(QStringLiteral("offer"))};
  }
  QCoro::Task<webrtc::SessionDescription> createAnswer() override {
    calls << QStringLiteral("createAnswer");
    if (failCreateAnswer) throw webrtc::WebRtcError(QStringLiteral("no answer"));
    co_return webrtc::SessionDescription{webrtc::SdpType::Answer, engineSdp(QStringLiteral("answer"))};
  }
  QCoro::Task<void> setLocalDescription(const webrtc::SessionDescription& d) override {
    calls << QStringLiteral("setLocal ") + webrtc::toText(d.type);
    local_ = d;
    signaling_ = d.type == webrtc::SdpType::Offer ? webrtc::SignalingState::HaveLocalOffer
                                                   : webrtc::SignalingState::Stable;
    // Once gathering is complete, a further local description emits nothing and keeps the
    // candidates already collected. A new offer without an ICE restart takes that path.
    if (gathering_ != webrtc::IceGatheringState::Complete) {
      gathering_ = webrtc::IceGatheringState::Gathering;
      Q_EMIT iceGatheringStateChanged(gathering_);
      if (gatherAtOnce) {
        // The candidate comes before completion, so a session that sends its offer on Complete
        // finds it in localDescription(). Both signals fire inside this call, so listeners have to
        // be connected beforehand.
        addCandidate(QStringLiteral("candidate:1 1 UDP 2015363327 127.0.0.1 40000 typ host"));
        completeGathering();
      }
    }
    co_return;
  }
  QCoro::Task<void> setRemoteDescription(const webrtc::SessionDescription& d) override {
    calls << QStringLiteral("setRemote ") + webrtc::toText(d.type);
    if (failSetRemote) throw webrtc::WebRtcError(QStringLiteral("refused"));
    remoteSet << d;
    remote_ = d;
    signaling_ = d.type == webrtc::SdpType::Offer ? webrtc::SignalingState::HaveRemoteOffer
                                                   : webrtc::SignalingState::Stable;
    co_return;
  }
  void addIceCandidate(const webrtc::IceCandidate&) override {}
  // Candidates are added to a copy on each read, so local_ stays as it was set and repeated reads
  // do not double them. With two gathered, the text returned ends in two a=candidate lines.
  std::optional<webrtc::SessionDescription> localDescription() const override {
    if (!local_) return std::nullopt;
    auto d = *local_;
    d.sdp += candidates;
    return d;
  }
  std::optional<webrtc::SessionDescription> remoteDescription() const override { return remote_; }
  webrtc::SignalingState signalingState() const override { return signaling_; }
  webrtc::IceGatheringState iceGatheringState() const override { return gathering_; }
  webrtc::IceConnectionState iceConnectionState() const override { return ice_; }
  webrtc::PeerConnectionState connectionState() const override { return connection; }
  void setDirection(webrtc::Direction d) override { direction_ = d; }
  webrtc::Direction direction() const override { return direction_; }
  std::optional<webrtc::Direction> currentDirection() const override { return std::nullopt; }
  webrtc::SenderPtr addTrack(webrtc::TrackPtr track, const QStringList&) override {
    tracks << track;
    auto sender = std::make_shared<ScriptedSender>(track);
    senderList << sender;
    return sender;
  }
  void removeTrack(const webrtc::SenderPtr& sender) override {
    calls << QStringLiteral("removeTrack");
    senderList.removeAll(sender);
  }
  QList<webrtc::SenderPtr> senders() const override { return senderList; }
  QList<webrtc::TrackPtr> remoteTracks() const override { return remoteTrackList; }
  QList<webrtc::TrackPtr> remoteTrackList;
  void close() override { closed = true; }

  void addCandidate(const QString& c) {
    // Stored before the signal, so a handler that reads localDescription() already finds this
    // candidate. Callers pass the text without "a=" and without a line end.
    candidates += QStringLiteral("a=") + c + QStringLiteral("\r\n");
    Q_EMIT iceCandidate(webrtc::IceCandidate{c, QStringLiteral("0"), 0});
  }
  void completeGathering() {
    gathering_ = webrtc::IceGatheringState::Complete;
    Q_EMIT iceGatheringStateChanged(gathering_);
  }

 private:
  std::optional<webrtc::SessionDescription> local_;
  std::optional<webrtc::SessionDescription> remote_;
  webrtc::SignalingState signaling_ = webrtc::SignalingState::Stable;
  webrtc::IceGatheringState gathering_ = webrtc::IceGatheringState::New;
  webrtc::Direction direction_ = webrtc::Direction::SendRecv;
  webrtc::IceConnectionState ice_ = webrtc::IceConnectionState::New;
};

class ScriptedDevices final : public webrtc::MediaDevices {
 public:
  bool fail = false;
  int captures = 0;
  QList<webrtc::TrackPtr> captured;
  QList<webrtc::MediaDeviceInfo> deviceList;
  QStringList selectedInputs;
  QList<webrtc::AudioConstraints> constraintsAsked;
  QList<webrtc::MediaDeviceInfo> enumerateDevices() override { return deviceList; }
  QCoro::Task<webrtc::MediaStream> getUserMedia(webrtc::AudioConstraints constraints) override {
    // Counted before the failure check: a denied request raises captures and constraintsAsked but
    // adds nothing to captured.
    ++captures;
    constraintsAsked << constraints;
    if (fail) throw webrtc::WebRtcError(QStringLiteral("Permission denied"));
    auto track = std::make_shared<webrtc::MediaStreamTrack>(webrtc::MediaStreamTrack::Origin::Local,
                                                            QStringLiteral("mic"), constraints);
    captured << track;
    co_return webrtc::MediaStream{webrtc::newMediaId(), {track}};
  }
  void selectAudioInput(const QString& id) override { selectedInputs << id; }
  QString selectedAudioInput() const override { return {}; }
  void selectAudioOutput(const QString&) override {}
  QString selectedAudioOutput() const override { return {}; }
};

class ScriptedEngine final : public webrtc::WebRtcEngine {
 public:
  bool gatherAtOnce = true;
  bool failCreateAnswer = false;
  bool failSetRemote = false;
  // As the engine does when the media pipeline cannot start (no sound server).
  bool failCreatePeerConnection = false;
  // Owned by the sessions, which hand them to deleteLater when they close.
  std::vector<QPointer<ScriptedPeerConnection>> connections;
  ScriptedDevices devices;

  std::unique_ptr<webrtc::PeerConnection> createPeerConnection(const webrtc::RtcConfiguration&) override {
    if (failCreatePeerConnection) throw webrtc::WebRtcError(QStringLiteral("The media pipeline did not start"));
    auto pc = std::make_unique<ScriptedPeerConnection>();
    pc->gatherAtOnce = gatherAtOnce;
    pc->failCreateAnswer = failCreateAnswer;
    pc->failSetRemote = failSetRemote;
    connections.push_back(pc.get());
    return pc;
  }
  webrtc::MediaDevices& mediaDevices() override { return devices; }
  // Null in two cases: no connection was made yet, or the latest one was deleted and its QPointer
  // cleared. It does not fall back to an earlier connection.
  ScriptedPeerConnection* last() const { return connections.empty() ? nullptr : connections.back().data(); }
};

}  // namespace kqtest
