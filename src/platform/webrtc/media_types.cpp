/*
 * Translates the enums of the WebRTC vocabulary to their texts, and two of them back, by scanning
 * small constant tables. The toText overloads go through lookup() and the parsers through
 * reverse(). SdpType and Direction use one table for both ways, so writing and reading cannot
 * drift apart.
 */
#include "platform/webrtc/media_types.h"

#include <array>
#include <utility>

namespace webrtc {
namespace {

// Returns a null string for a value without a row. A new enumerator therefore compiles without its
// row and silently turns into empty text.
template <typename E, std::size_t N>
QString lookup(const std::array<std::pair<E, const char*>, N>& table, E value) {
  for (const auto& [e, text] : table)
    if (e == value) return QString::fromLatin1(text);
  return {};
}

// The match is exact and case-sensitive: "sendrecv" is found, "SendRecv" or "sendrecv " is not.
// Callers trim first where stray spaces may occur.
template <typename E, std::size_t N>
std::optional<E> reverse(const std::array<std::pair<E, const char*>, N>& table, const QString& text) {
  for (const auto& [e, t] : table)
    if (text == QLatin1String(t)) return e;
  return std::nullopt;
}

// The written size must equal the number of rows. Too many rows do not compile, but a size that is
// too large leaves a zeroed row, whose null text would make reverse() accept an empty string.
constexpr std::array<std::pair<SdpType, const char*>, 2> kSdpTypes{{{SdpType::Offer, "offer"}, {SdpType::Answer, "answer"}}};
// These texts double as SDP attribute names: withAudioDirection() puts "a=" before them and writes
// them into the description.
constexpr std::array<std::pair<Direction, const char*>, 4> kDirections{{{Direction::SendRecv, "sendrecv"},
                                                                         {Direction::SendOnly, "sendonly"},
                                                                         {Direction::RecvOnly, "recvonly"},
                                                                         {Direction::Inactive, "inactive"}}};
constexpr std::array<std::pair<SignalingState, const char*>, 4> kSignaling{{{SignalingState::Stable, "stable"},
                                                                            {SignalingState::HaveLocalOffer, "have-local-offer"},
                                                                            {SignalingState::HaveRemoteOffer, "have-remote-offer"},
                                                                            {SignalingState::Closed, "closed"}}};
constexpr std::array<std::pair<IceGatheringState, const char*>, 3> kGathering{
    {{IceGatheringState::New, "new"}, {IceGatheringState::Gathering, "gathering"}, {IceGatheringState::Complete, "complete"}}};
constexpr std::array<std::pair<IceConnectionState, const char*>, 7> kIce{{{IceConnectionState::New, "new"},
                                                                         {IceConnectionState::Checking, "checking"},
                                                                         {IceConnectionState::Connected, "connected"},
                                                                         {IceConnectionState::Completed, "completed"},
                                                                         {IceConnectionState::Failed, "failed"},
                                                                         {IceConnectionState::Disconnected, "disconnected"},
                                                                         {IceConnectionState::Closed, "closed"}}};
constexpr std::array<std::pair<PeerConnectionState, const char*>, 6> kPc{{{PeerConnectionState::New, "new"},
                                                                         {PeerConnectionState::Connecting, "connecting"},
                                                                         {PeerConnectionState::Connected, "connected"},
                                                                         {PeerConnectionState::Disconnected, "disconnected"},
                                                                         {PeerConnectionState::Failed, "failed"},
                                                                         {PeerConnectionState::Closed, "closed"}}};

}  // namespace

QString toText(SdpType t) { return lookup(kSdpTypes, t); }
QString toText(Direction d) { return lookup(kDirections, d); }
QString toText(SignalingState s) { return lookup(kSignaling, s); }
QString toText(IceGatheringState s) { return lookup(kGathering, s); }
QString toText(IceConnectionState s) { return lookup(kIce, s); }
QString toText(PeerConnectionState s) { return lookup(kPc, s); }
std::optional<SdpType> sdpTypeFromText(const QString& text) { return reverse(kSdpTypes, text); }
// Unknown text is an ordinary result here, not an error. The SDP code passes in whole attributes
// to find the direction among them: "recvonly" gives RecvOnly, "rtpmap:0 PCMU/8000" gives nothing.
std::optional<Direction> directionFromText(const QString& text) { return reverse(kDirections, text); }

}  // namespace webrtc
