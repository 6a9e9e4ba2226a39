#pragma once
// Value types exchanged with the WebRTC audio engine. Their names and texts follow
// the W3C WebRTC and Media Capture vocabularies, since the call sessions speak them.

#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>
#include <string>

namespace webrtc {

enum class SdpType { Offer, Answer };
enum class Direction { SendRecv, SendOnly, RecvOnly, Inactive };
enum class SignalingState { Stable, HaveLocalOffer, HaveRemoteOffer, Closed };
enum class IceGatheringState { New, Gathering, Complete };
enum class IceConnectionState { New, Checking, Connected, Completed, Failed, Disconnected, Closed };
enum class PeerConnectionState { New, Connecting, Connected, Disconnected, Failed, Closed };

QString toText(SdpType t);
QString toText(Direction d);
QString toText(SignalingState s);
QString toText(IceGatheringState s);
QString toText(IceConnectionState s);
QString toText(PeerConnectionState s);
std::optional<SdpType> sdpTypeFromText(const QString& text);
std::optional<Direction> directionFromText(const QString& text);

constexpr bool sends(Direction d) { return d == Direction::SendRecv || d == Direction::SendOnly; }
constexpr bool receives(Direction d) { return d == Direction::SendRecv || d == Direction::RecvOnly; }
constexpr Direction makeDirection(bool send, bool receive) {
  return send ? (receive ? Direction::SendRecv : Direction::SendOnly)
              : (receive ? Direction::RecvOnly : Direction::Inactive);
}
// The direction an answerer may take towards an offer of `offered`, given what it wants.
constexpr Direction answerDirection(Direction offered, Direction wanted) {
  return makeDirection(sends(wanted) && receives(offered), receives(wanted) && sends(offered));
}

struct SessionDescription {
  SdpType type = SdpType::Offer;
  QString sdp;
  bool operator==(const SessionDescription&) const = default;
};

struct IceCandidate {
  QString candidate;  // "candidate:..." as in an a= line, without "a="
  QString sdpMid;
  int sdpMLineIndex = 0;
  bool operator==(const IceCandidate&) const = default;
};

struct IceServer {
  QStringList urls;  // "stun:host:port" (TURN is not carried by this engine)
  QString username;
  QString credential;
  bool operator==(const IceServer&) const = default;
};

struct RtcConfiguration {
  QList<IceServer> iceServers;
  bool operator==(const RtcConfiguration&) const = default;
};

struct OfferOptions {
  bool iceRestart = false;
  bool offerToReceiveAudio = true;
  bool operator==(const OfferOptions&) const = default;
};

// What a capture asks for. An empty or "default" device id means the system default.
struct AudioConstraints {
  QString deviceId;
  bool echoCancellation = true;
  bool noiseSuppression = true;
  bool autoGainControl = true;
  bool operator==(const AudioConstraints&) const = default;
};

struct MediaDeviceInfo {
  QString deviceId;
  QString kind;  // "audioinput" or "audiooutput"
  QString label;
  bool operator==(const MediaDeviceInfo&) const = default;
};

// Failure of an engine operation, carried through the awaiting coroutine.
class WebRtcError : public std::runtime_error {
 public:
  explicit WebRtcError(const QString& message) : std::runtime_error(message.toStdString()) {}
  QString message() const { return QString::fromStdString(what()); }
};

}  // namespace webrtc
