/*
 * Feeds short literal session descriptions to the sdp helpers and compares what they read, or the
 * whole text they write back, with a literal expectation. The readers fall back from the audio
 * line to the session lines, and the writers edit the text in place, so many expectations pin the
 * order of lines as well as their content. Most single-purpose inputs end their lines with LF and
 * the fuller offers with CRLF, so both endings are covered. The tests share one constant offer and
 * otherwise no state, so they can run in any order.
 */
#include "platform/webrtc/sdp_text.h"

#include <gtest/gtest.h>

using namespace webrtc;

namespace webrtc::sdp {
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DefaultCandidate; elsewhere a failed comparison would print raw bytes instead of address and
// port.
void PrintTo(const DefaultCandidate& d, std::ostream* os) {
  *os << d.address.toStdString() << ':' << d.port << (d.ipv6 ? " (IPv6)" : "");
}
}  // namespace webrtc::sdp

namespace {

// A live audio line (port 9) followed by a rejected video line (port 0) whose direction differs. A
// reader that ran past the audio section would report inactive instead of sendrecv. It holds no
// candidates and no end marker, so the counts in the candidate test start from zero.
const QString kOffer = QStringLiteral(
    "v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n"
    "m=audio 9 UDP/TLS/RTP/SAVPF 96\r\nc=IN IP4 0.0.0.0\r\na=ice-ufrag:u1\r\na=ice-pwd:p1\r\na=sendrecv\r\n"
    "a=rtpmap:96 opus/48000/2\r\na=mid:audio0\r\n"
    "m=video 0 UDP/TLS/RTP/SAVPF 97\r\na=inactive\r\na=mid:video0\r\n");

TEST(SdpText, DirectionIsReadFromTheAudioLineThenTheSessionThenDefaultsToSendrecv) {
  struct Case {
    const char* name;
    QString sdp;
    Direction expected;
  };
  // The second row is a round trip: what withAudioDirection writes must be read back. The fourth
  // gives the session and the audio line different values, so the result shows which one won.
  const Case cases[] = {
      {"audio line", kOffer, Direction::SendRecv},
      {"rewritten", sdp::withAudioDirection(kOffer, Direction::SendOnly), Direction::SendOnly},
      {"session level", QStringLiteral("v=0\na=recvonly\nm=audio 9 RTP/AVP 0\n"), Direction::RecvOnly},
      {"media overrides session", QStringLiteral("v=0\na=recvonly\nm=audio 9 RTP/AVP 0\na=inactive\n"), Direction::Inactive},
      {"none", QStringLiteral("v=0\nm=audio 9 RTP/AVP 0\n"), Direction::SendRecv},
  };
  for (const auto& c : cases) EXPECT_EQ(sdp::audioDirection(c.sdp), c.expected) << c.name;
}

TEST(SdpText, RewritingTheDirectionTouchesOnlyLiveAudioLinesAndAddsAMissingOne) {
  const QString held = sdp::withAudioDirection(kOffer, Direction::Inactive);
  // The video line already says a=inactive, so finding that text alone would prove nothing.
  // Requiring a=rtpmap:96 right after it ties the match to the audio section, at the place where
  // a=sendrecv stood.
  EXPECT_TRUE(held.contains(QLatin1String("a=inactive\r\na=rtpmap:96")));
  EXPECT_FALSE(held.contains(QLatin1String("a=sendrecv")));
  // An equal number of line breaks shows that the line was replaced, not added beside the old one.
  EXPECT_EQ(held.count(QLatin1String("\r\n")), kOffer.count(QLatin1String("\r\n")));

  // The live audio line has no direction, so one is appended at the end of its section, after
  // a=mid:0 and before the next m=. The second audio line has port 0 and stays without one.
  const QString bare = QStringLiteral("v=0\nm=audio 9 RTP/AVP 0\na=mid:0\nm=audio 0 RTP/AVP 0\n");
  EXPECT_EQ(sdp::withAudioDirection(bare, Direction::SendOnly),
            QStringLiteral("v=0\nm=audio 9 RTP/AVP 0\na=mid:0\na=sendonly\nm=audio 0 RTP/AVP 0\n"));
}

TEST(SdpText, AnswerDirectionMirrorsTheOfferWithinWhatTheAnswererWants) {
  struct Case {
    Direction offered, wanted, expected;
  };
  // The offer is turned round and then cut down to what is wanted. An offered sendonly leaves the
  // answerer recvonly; if it wants only to send, the two have nothing in common and the answer is
  // inactive, as in the last row.
  const Case cases[] = {
      {Direction::SendRecv, Direction::SendRecv, Direction::SendRecv},
      {Direction::SendOnly, Direction::SendRecv, Direction::RecvOnly},
      {Direction::RecvOnly, Direction::SendRecv, Direction::SendOnly},
      {Direction::Inactive, Direction::SendRecv, Direction::Inactive},
      {Direction::SendRecv, Direction::SendOnly, Direction::SendOnly},
      {Direction::SendOnly, Direction::SendOnly, Direction::Inactive},
  };
  for (const auto& c : cases)
    EXPECT_EQ(answerDirection(c.offered, c.wanted), c.expected) << toText(c.offered).toStdString() << "/"
                                                                << toText(c.wanted).toStdString();
}

TEST(SdpText, ReadsOpusPayloadTypeCredentialsAndMids) {
  EXPECT_EQ(sdp::opusPayloadType(kOffer), 96);
  EXPECT_EQ(sdp::opusPayloadType(QStringLiteral("v=0\nm=audio 9 RTP/AVP 0\na=rtpmap:0 PCMU/8000\n")), std::nullopt);
  EXPECT_EQ(sdp::iceCredentials(kOffer), (sdp::IceCredentials{QStringLiteral("u1"), QStringLiteral("p1")}));
  // With no credentials in the audio section, those of the session apply.
  EXPECT_EQ(sdp::iceCredentials(QStringLiteral("v=0\na=ice-ufrag:s\na=ice-pwd:q\nm=audio 9 RTP/AVP 0\n")),
            (sdp::IceCredentials{QStringLiteral("s"), QStringLiteral("q")}));
  EXPECT_EQ(sdp::midOf(kOffer, 0), QStringLiteral("audio0"));
  EXPECT_EQ(sdp::midOf(kOffer, 1), QStringLiteral("video0"));
  // The offer has two m-lines, so index 2 is past the end and gives an empty string. QString
  // compares null and empty as equal, so this does not tell them apart.
  EXPECT_EQ(sdp::midOf(kOffer, 2), QString());
}

TEST(SdpText, CandidatesGoIntoTheirMLineOnceAndCompletionIsMarked) {
  // The same candidate twice in one list: the duplicate must be dropped within a single call, and
  // again when the result is passed back in below.
  const QList<IceCandidate> cands{{QStringLiteral("candidate:1 1 UDP 1 127.0.0.1 5000 typ host"), {}, 0},
                                  {QStringLiteral("candidate:1 1 UDP 1 127.0.0.1 5000 typ host"), {}, 0}};
  const QString once = sdp::withCandidates(kOffer, cands, false);
  EXPECT_EQ(once.count(QLatin1String("a=candidate:")), 1);
  EXPECT_LT(once.indexOf(QLatin1String("a=candidate:")), once.indexOf(QLatin1String("m=video")));
  EXPECT_EQ(sdp::withCandidates(once, cands, false), once);
  const QString done = sdp::withCandidates(once, cands, true);
  // One end marker for each m-line, the rejected video line included, although it received no
  // candidate.
  EXPECT_EQ(done.count(QLatin1String("a=end-of-candidates")), 2);
}

TEST(SdpText, DtlsSetupIsReadFromTheAudioLineOrTheSessionAndRewrittenInLiveAudioLines) {
  // The session says active and the audio line actpass, so the value read shows which has
  // precedence. Rewriting must leave both the session's line and that of the port 0 audio line as
  // they were.
  const QString offer = QStringLiteral(
      "v=0\na=setup:active\nm=audio 9 UDP/TLS/RTP/SAVPF 96\na=setup:actpass\na=mid:0\n"
      "m=audio 0 UDP/TLS/RTP/SAVPF 96\na=setup:actpass\n");
  EXPECT_EQ(sdp::dtlsSetup(offer), QStringLiteral("actpass"));
  EXPECT_EQ(sdp::dtlsSetup(QStringLiteral("v=0\na=setup:active\nm=audio 9 RTP/AVP 0\n")), QStringLiteral("active"));
  EXPECT_EQ(sdp::dtlsSetup(QStringLiteral("v=0\nm=audio 9 RTP/AVP 0\n")), std::nullopt);
  EXPECT_EQ(sdp::withDtlsSetup(offer, QStringLiteral("passive")),
            QStringLiteral("v=0\na=setup:active\nm=audio 9 UDP/TLS/RTP/SAVPF 96\na=setup:passive\na=mid:0\n"
                           "m=audio 0 UDP/TLS/RTP/SAVPF 96\na=setup:actpass\n"));
}

TEST(SdpText, TheDefaultCandidateIsTheLikeliestToReachTheFarEndWithoutIce) {
  // The mid is left empty, so a candidate belongs to its m-line by index alone.
  const auto cand = [](const char* text, int mline = 0) { return IceCandidate{QString::fromLatin1(text), {}, mline}; };
  // The priorities are set against the expected choice: the relay has the lowest of all (8331263)
  // and still wins, so the candidate type ranks before priority. Priority decides between equals,
  // as 2015363583 over 2015363327 for the two hosts.
  const IceCandidate hostLow = cand("candidate:1 1 UDP 2015363327 192.168.1.5 40000 typ host");
  const IceCandidate hostHigh = cand("candidate:2 1 UDP 2015363583 10.0.0.7 40002 typ host");
  const IceCandidate srflx = cand("candidate:3 1 UDP 1679819007 203.0.113.9 51000 typ srflx raddr 10.0.0.7 rport 40002");
  const IceCandidate relay = cand("candidate:4 1 UDP 8331263 198.51.100.2 62000 typ relay raddr 203.0.113.9 rport 51000");
  // This one has the highest priority of the list, so it would win if the transport were not
  // checked.
  const IceCandidate tcp = cand("candidate:5 1 TCP 2105458943 10.0.0.8 9 typ host tcptype active");
  const IceCandidate rtcp = cand("candidate:2 2 UDP 2015363582 10.0.0.7 40003 typ host");
  const IceCandidate v6 = cand("candidate:6 1 UDP 2015363839 2001:db8::5 40004 typ host");
  const IceCandidate name = cand("candidate:7 1 UDP 2015364095 3f1c0b4e.local 40006 typ host");
  const IceCandidate linkLocal = cand("candidate:9 1 UDP 2015364607 fe80::1c2:3ff:fe44:5566 40010 typ host");
  const IceCandidate otherLine = cand("candidate:8 1 UDP 2015364351 10.0.0.9 40008 typ host", 1);
  struct Case {
    const char* name;
    QList<IceCandidate> candidates;
    std::optional<sdp::DefaultCandidate> expected;
  };
  // The row of unusable candidates holds no good one, so accepting any of them turns the expected
  // nullopt into an address. The malformed row has a priority that is no number, a port of 0 and a
  // missing type. The row written with a= also has its transport in lower case.
  const Case cases[] = {
      {"none", {}, std::nullopt},
      {"the higher priority of two hosts", {hostLow, hostHigh}, sdp::DefaultCandidate{"10.0.0.7", 40002, false}},
      {"server-reflexive over host", {hostHigh, srflx}, sdp::DefaultCandidate{"203.0.113.9", 51000, false}},
      {"relayed over all", {srflx, relay, hostHigh}, sdp::DefaultCandidate{"198.51.100.2", 62000, false}},
      {"TCP, RTCP, names, IPv6 link-local and other m-lines never", {tcp, rtcp, name, linkLocal, otherLine},
       std::nullopt},
      {"IPv6", {v6}, sdp::DefaultCandidate{"2001:db8::5", 40004, true}},
      {"written with a=", {cand("a=candidate:1 1 udp 5 127.0.0.1 7000 typ host")},
       sdp::DefaultCandidate{"127.0.0.1", 7000, false}},
      {"malformed", {cand("candidate:1 1 UDP x 10.0.0.1 7000 typ host"), cand("candidate:1 1 UDP 1 10.0.0.1 0 typ host"),
                     cand("candidate:1 1 UDP 1 10.0.0.1 7000")},
       std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(sdp::defaultCandidate(c.candidates, 0, 1), c.expected) << c.name;
  // The last argument is the component: asked for 2, the RTCP candidate on port 40003 is chosen
  // and the host of component 1 is passed over.
  EXPECT_EQ(sdp::defaultCandidate({rtcp, hostHigh}, 0, 2), (sdp::DefaultCandidate{"10.0.0.7", 40003, false}));
}

// Before gathering a description says 0.0.0.0 and port 9; once candidates are known
// its c= and m= name the default one, or a far end without ICE (and a media relay
// reading it as such) takes the call for held or sends nowhere.
TEST(SdpText, WithCandidatesTheMLineAndItsAddressNameTheDefaultCandidate) {
  const QString offer = QStringLiteral(
      "v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n"
      "m=audio 9 UDP/TLS/RTP/SAVPF 96\r\nc=IN IP4 0.0.0.0\r\na=rtcp:9 IN IP4 0.0.0.0\r\na=sendonly\r\n"
      "a=rtpmap:96 opus/48000/2\r\na=mid:audio0\r\n"
      "m=video 0 UDP/TLS/RTP/SAVPF 97\r\nc=IN IP4 0.0.0.0\r\na=inactive\r\na=mid:video0\r\n");
  const QList<IceCandidate> cands{
      {QStringLiteral("candidate:1 1 UDP 2015363327 127.0.0.1 41234 typ host"), {}, 0},
      {QStringLiteral("candidate:2 1 UDP 1679819007 192.0.2.4 50000 typ srflx raddr 127.0.0.1 rport 41234"), {}, 0},
      {QStringLiteral("candidate:3 1 UDP 2015363327 127.0.0.1 41236 typ host"), {}, 1}};
  const QString done = sdp::withCandidates(offer, cands, true);
  EXPECT_EQ(done,
            QStringLiteral("v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n"
                           "m=audio 50000 UDP/TLS/RTP/SAVPF 96\r\nc=IN IP4 192.0.2.4\r\na=rtcp:50000 IN IP4 192.0.2.4\r\n"
                           "a=sendonly\r\na=rtpmap:96 opus/48000/2\r\na=mid:audio0\r\n"
                           "a=candidate:1 1 UDP 2015363327 127.0.0.1 41234 typ host\r\n"
                           "a=candidate:2 1 UDP 1679819007 192.0.2.4 50000 typ srflx raddr 127.0.0.1 rport 41234\r\n"
                           "a=end-of-candidates\r\n"
                           "m=video 0 UDP/TLS/RTP/SAVPF 97\r\nc=IN IP4 0.0.0.0\r\na=inactive\r\na=mid:video0\r\n"
                           "a=candidate:3 1 UDP 2015363327 127.0.0.1 41236 typ host\r\na=end-of-candidates\r\n"))
      << done.toStdString();
  EXPECT_EQ(sdp::audioDirection(done), Direction::SendOnly);
  // Taken again with the same candidates, nothing changes.
  EXPECT_EQ(sdp::withCandidates(done, cands, true), done);

  // Without a c= of its own (the session's applies) the m-line gets one.
  const QString sessionLevel = QStringLiteral("v=0\nc=IN IP4 0.0.0.0\nm=audio 9 RTP/AVP 0\na=mid:0\n");
  // The new c= goes directly below m=, ahead of the attributes, and says IP6 because the address
  // is ::1. The session's own c= is untouched, and with false as the last argument no end marker
  // appears.
  EXPECT_EQ(sdp::withCandidates(sessionLevel, {{QStringLiteral("candidate:1 1 udp 5 ::1 7000 typ host"), {}, 0}}, false),
            QStringLiteral("v=0\nc=IN IP4 0.0.0.0\nm=audio 7000 RTP/AVP 0\nc=IN IP6 ::1\na=mid:0\n"
                           "a=candidate:1 1 udp 5 ::1 7000 typ host\n"));
  // No usable candidate: the placeholders stay.
  EXPECT_EQ(sdp::withCandidates(sessionLevel, {{QStringLiteral("candidate:1 1 tcp 5 10.0.0.1 9 typ host"), {}, 0}}, false),
            QStringLiteral("v=0\nc=IN IP4 0.0.0.0\nm=audio 9 RTP/AVP 0\na=mid:0\na=candidate:1 1 tcp 5 10.0.0.1 9 typ host\n"));
}

}  // namespace

TEST(SdpText, FirstAudioCodecIsTheFirstPayloadOfTheLiveAudioLine) {
  const struct {
    const char* sdp;
    // Payloads 0 and 8 are static in RTP/AVP, so PCMU and PCMA are expected even without an
    // rtpmap. In the second row the only rtpmap belongs to 101, which is not the first payload and
    // must not be taken. In the row with video, VP8 must not leak into the answer for the audio
    // line, whose payload 9 has no rtpmap and gives nothing.
    std::optional<QString> codec;
  } cases[] = {
      {"v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111 0 8\r\na=rtpmap:111 opus/48000/2\r\na=rtpmap:0 PCMU/8000\r\n", "opus"},
      {"v=0\nm=audio 4000 RTP/AVP 8 0 101\na=rtpmap:101 telephone-event/8000\n", "PCMA"},
      {"v=0\nm=audio 4000 RTP/AVP 0\n", "PCMU"},
      {"v=0\nm=audio 4000 RTP/AVP 0 8\na=rtpmap:0 PCMU/8000\n", "PCMU"},
      // A rejected audio line says nothing; the next live one does.
      {"v=0\nm=audio 0 RTP/AVP 111\na=rtpmap:111 opus/48000/2\nm=audio 5000 RTP/AVP 8\n", "PCMA"},
      {"v=0\nm=video 9 RTP/AVP 96\na=rtpmap:96 VP8/90000\nm=audio 9 RTP/AVP 9\n", std::nullopt},
      {"v=0\ns=-\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(sdp::firstAudioCodec(QString::fromLatin1(c.sdp)), c.codec) << c.sdp;
}
