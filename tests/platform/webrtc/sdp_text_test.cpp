#include "platform/webrtc/sdp_text.h"

#include <gtest/gtest.h>

using namespace webrtc;

namespace {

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
  EXPECT_TRUE(held.contains(QLatin1String("a=inactive\r\na=rtpmap:96")));
  EXPECT_FALSE(held.contains(QLatin1String("a=sendrecv")));
  EXPECT_EQ(held.count(QLatin1String("\r\n")), kOffer.count(QLatin1String("\r\n")));

  const QString bare = QStringLiteral("v=0\nm=audio 9 RTP/AVP 0\na=mid:0\nm=audio 0 RTP/AVP 0\n");
  EXPECT_EQ(sdp::withAudioDirection(bare, Direction::SendOnly),
            QStringLiteral("v=0\nm=audio 9 RTP/AVP 0\na=mid:0\na=sendonly\nm=audio 0 RTP/AVP 0\n"));
}

TEST(SdpText, AnswerDirectionMirrorsTheOfferWithinWhatTheAnswererWants) {
  struct Case {
    Direction offered, wanted, expected;
  };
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
  EXPECT_EQ(sdp::iceCredentials(QStringLiteral("v=0\na=ice-ufrag:s\na=ice-pwd:q\nm=audio 9 RTP/AVP 0\n")),
            (sdp::IceCredentials{QStringLiteral("s"), QStringLiteral("q")}));
  EXPECT_EQ(sdp::midOf(kOffer, 0), QStringLiteral("audio0"));
  EXPECT_EQ(sdp::midOf(kOffer, 1), QStringLiteral("video0"));
  EXPECT_EQ(sdp::midOf(kOffer, 2), QString());
}

TEST(SdpText, CandidatesGoIntoTheirMLineOnceAndCompletionIsMarked) {
  const QList<IceCandidate> cands{{QStringLiteral("candidate:1 1 UDP 1 127.0.0.1 5000 typ host"), {}, 0},
                                  {QStringLiteral("candidate:1 1 UDP 1 127.0.0.1 5000 typ host"), {}, 0}};
  const QString once = sdp::withCandidates(kOffer, cands, false);
  EXPECT_EQ(once.count(QLatin1String("a=candidate:")), 1);
  EXPECT_LT(once.indexOf(QLatin1String("a=candidate:")), once.indexOf(QLatin1String("m=video")));
  EXPECT_EQ(sdp::withCandidates(once, cands, false), once);
  const QString done = sdp::withCandidates(once, cands, true);
  EXPECT_EQ(done.count(QLatin1String("a=end-of-candidates")), 2);
}

}  // namespace
