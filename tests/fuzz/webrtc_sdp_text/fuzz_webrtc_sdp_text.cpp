// Runs the engine's SDP text helpers on arbitrary text (a peer's answer is outside
// input). Nothing may crash, and for text made of lines, setting the direction
// twice must give the same text as setting it once.

#include "platform/webrtc/sdp_text.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the direction and the m-line index, the rest is the text.
  const std::uint8_t pick = data[0];
  const QString sdp = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  const auto direction = static_cast<webrtc::Direction>(pick % 4);
  const int index = (pick >> 2) % 4;

  (void)webrtc::sdp::audioDirection(sdp);
  (void)webrtc::sdp::opusPayloadType(sdp);
  (void)webrtc::sdp::firstAudioCodec(sdp);
  (void)webrtc::sdp::iceCredentials(sdp);
  (void)webrtc::sdp::midOf(sdp, index);
  (void)webrtc::sdp::midOf(sdp, -1 - index);

  const QString once = webrtc::sdp::withAudioDirection(sdp, direction);
  const QString twice = webrtc::sdp::withAudioDirection(once, direction);
  // SDP lines end in CRLF (or LF); a carriage return anywhere else is no SDP, and
  // appending a line after one turns it into a line end.
  const bool loneCr = QString(sdp).replace(QLatin1String("\r\n"), QLatin1String("\n")).contains(u'\r');
  if (!loneCr && once != twice) {
    std::fprintf(stderr, "setting the direction again changed the text\n");
    std::abort();
  }
  const QList<webrtc::IceCandidate> candidates{
      {QStringLiteral("candidate:1 1 UDP 2122252543 192.0.2.1 40000 typ host"), QString(), index},
      {QStringLiteral("candidate:2 1 UDP 1686052607 198.51.100.7 40001 typ srflx"), QStringLiteral("0"), -1}};
  const QString withCandidates = webrtc::sdp::withCandidates(sdp, candidates, pick & 0x80);
  (void)webrtc::sdp::withCandidates(withCandidates, candidates, true);
  return 0;
}
