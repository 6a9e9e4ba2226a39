#pragma once
// Small rewrites of SDP text that the engine needs around its GStreamer core:
// reading and setting the audio direction, the Opus payload type, ICE credentials
// and candidates. Line endings of the input are kept.

#include "platform/webrtc/media_types.h"

#include <QString>
#include <optional>

namespace webrtc::sdp {

// The direction of the first audio m-line; a session-level attribute applies when
// the m-line has none; sendrecv when neither says.
Direction audioDirection(const QString& sdp);
// The same text with every audio m-line's direction set to `direction` (a missing
// attribute is added at the end of the m-line's block). m-lines with port 0 are left alone.
QString withAudioDirection(const QString& sdp, Direction direction);
// The payload type announced for Opus in the first audio m-line.
std::optional<int> opusPayloadType(const QString& sdp);
// The encoding name (as written, e.g. "opus", "PCMU") of the first payload type of the
// first live audio m-line: in an answer, the codec both ends send. Static types without
// an rtpmap line are named by their RFC 3551 assignment (0 PCMU, 8 PCMA).
std::optional<QString> firstAudioCodec(const QString& sdp);

struct IceCredentials {
  QString ufrag;
  QString pwd;
  bool operator==(const IceCredentials&) const = default;
};
// The credentials of the first audio m-line, or the session-level ones.
std::optional<IceCredentials> iceCredentials(const QString& sdp);

// The DTLS set-up role a description gives ("active", "passive", "actpass"): the first
// audio m-line's a=setup, else the session's.
std::optional<QString> dtlsSetup(const QString& sdp);
// The same text with the a=setup of every live audio m-line set to `role`.
QString withDtlsSetup(const QString& sdp, const QString& role);

// The mid of the m-line with that index, empty when it has none.
QString midOf(const QString& sdp, int mLineIndex);
// Adds "a=<candidate>" lines to the m-line with that index unless present; with
// `complete`, also "a=end-of-candidates" to every m-line that lacks it. An m-line
// with candidates (and a port other than 0) gets the default one's address in its
// c= line and its port in the m= line and a=rtcp, in place of the "0.0.0.0" and 9
// a description carries before gathering.
QString withCandidates(const QString& sdp, const QList<IceCandidate>& candidates, bool complete);

// The candidate of that m-line and component a description names as its default:
// the likeliest to reach the far end without ICE, so relayed before server-reflexive
// before peer-reflexive before host, then the highest priority; UDP and an IP
// address (not a name) only. None when no candidate fits.
struct DefaultCandidate {
  QString address;
  int port = 0;
  bool ipv6 = false;
  bool operator==(const DefaultCandidate&) const = default;
};
std::optional<DefaultCandidate> defaultCandidate(const QList<IceCandidate>& candidates, int mLineIndex, int component);

}  // namespace webrtc::sdp
