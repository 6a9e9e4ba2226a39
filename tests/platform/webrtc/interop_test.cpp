// Interop with an independent WebRTC implementation: rtpengine bridges our engine's
// ICE and DTLS-SRTP to plain RTP towards a plain RTP endpoint run here; the tones
// must cross both ways.

#include "peer_process.h"
#include "plain_rtp_endpoint.h"
#include "rtpengine_control.h"
#include "tone_checks.h"
#include "tools/loop_wait.h"
#include "loopback_ports.h"

#include "platform/webrtc/gst/gst_support.h"
#include "platform/webrtc/media_types.h"
#include "platform/webrtc/sdp_text.h"

#include <gio/gio.h>

#include <gst/app/gstappsink.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QUdpSocket>

using kqtest::Heard;
using kqtest::PeerProcess;

namespace {

using kqtest::PlainRtpEndpoint;

Heard listen(PlainRtpEndpoint& plain, int ms = 300) {
  return kqtest::analyse(kqtest::pullSamples(plain.heard(), ms), ms);
}

using kqtest::measure;

// Our engine bridged by rtpengine to the plain endpoint, with the endpoint started on
// the first answer.
class RtpEngineInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rtpengine.started()) << "rtpengine did not start: " << rtpengine.log().toStdString();
    ASSERT_TRUE(ours.started()) << ours.stderrText().toStdString();
  }
  void TearDown() override {
    rtpengine.command({{"command", "delete"}, {"call-id", "kq-interop"}, {"from-tag", "engine"}});
  }

  // Our engine offers with `direction`; the plain endpoint answers with the matching one.
  void negotiate(webrtc::Direction direction = webrtc::Direction::SendRecv) {
    ours.request({{"op", "direction"}, {"value", webrtc::toText(direction).toStdString()}});
    Json offer = ours.request({{"op", "offer"}});
    ASSERT_TRUE(offer.contains("sdp")) << offer.dump();
    auto toPlain = rtpengine.command({{"command", "offer"},
                                      {"call-id", "kq-interop"},
                                      {"from-tag", "engine"},
                                      {"sdp", offer["sdp"]},
                                      {"transport-protocol", "RTP/AVP"},
                                      {"ICE", "remove"},
                                      {"DTLS", "off"},
                                      {"rtcp-mux", Json::array({"demux"})}});
    ASSERT_TRUE(toPlain && toPlain->value("result", "") == "ok") << (toPlain ? toPlain->dump() : "no reply")
                                                                 << rtpengine.log().toStdString();
    toPlainSdp = core::qstr((*toPlain)["sdp"]);
    if (!plainStarted) {
      ASSERT_TRUE(plain.start(core::qstr((*toPlain)["sdp"])));
      plainStarted = true;
    }
    const webrtc::Direction answer = webrtc::makeDirection(webrtc::receives(direction), webrtc::sends(direction));
    auto toEngine = rtpengine.command({{"command", "answer"},
                                       {"call-id", "kq-interop"},
                                       {"from-tag", "engine"},
                                       {"to-tag", "plain"},
                                       {"sdp", plain.sdp(answer).toStdString()}});
    ASSERT_TRUE(toEngine && toEngine->value("result", "") == "ok") << (toEngine ? toEngine->dump() : "no reply")
                                                                   << rtpengine.log().toStdString();
    Json accepted = ours.request({{"op", "accept"}, {"sdp", (*toEngine)["sdp"]}});
    ASSERT_TRUE(accepted.value("ok", false)) << accepted.dump() << "\n" << (*toEngine)["sdp"].get<std::string>();
  }

  // The plain endpoint offers `direction` (a re-offer from its side); our engine answers.
  void farEndOffers(webrtc::Direction direction) {
    auto toEngine = rtpengine.command({{"command", "offer"},
                                       {"call-id", "kq-interop"},
                                       {"from-tag", "plain"},
                                       {"to-tag", "engine"},
                                       {"sdp", plain.sdp(direction).toStdString()},
                                       {"transport-protocol", "UDP/TLS/RTP/SAVPF"},
                                       {"ICE", "force"},
                                       {"rtcp-mux", Json::array({"offer", "require"})}});
    ASSERT_TRUE(toEngine && toEngine->value("result", "") == "ok") << (toEngine ? toEngine->dump() : "no reply")
                                                                   << rtpengine.log().toStdString();
    Json answer = ours.request({{"op", "answer"}, {"sdp", (*toEngine)["sdp"]}});
    ASSERT_TRUE(answer.contains("sdp")) << answer.dump() << "\n" << (*toEngine)["sdp"].get<std::string>();
    ourAnswerSdp = core::qstr(answer["sdp"]);
    auto toPlain = rtpengine.command({{"command", "answer"},
                                      {"call-id", "kq-interop"},
                                      {"from-tag", "plain"},
                                      {"to-tag", "engine"},
                                      {"sdp", answer["sdp"]},
                                      {"transport-protocol", "RTP/AVP"},
                                      {"ICE", "remove"},
                                      {"DTLS", "off"},
                                      {"rtcp-mux", Json::array({"demux"})}});
    ASSERT_TRUE(toPlain && toPlain->value("result", "") == "ok") << (toPlain ? toPlain->dump() : "no reply");
    toPlainSdp = core::qstr((*toPlain)["sdp"]);
  }

  ::testing::AssertionResult oursHears(const std::function<bool(const Heard&)>& expected, const std::string& what) {
    return kqtest::waitToHear("our engine", [&] { return measure(ours); }, expected, what, 10000);
  }
  ::testing::AssertionResult plainHears(const std::function<bool(const Heard&)>& expected, const std::string& what) {
    return kqtest::waitToHear("the plain endpoint", [&] { return listen(plain); }, expected, what, 10000);
  }
  static bool tone440(const Heard& h) { return kqtest::isTone(h, 440); }
  static bool tone660(const Heard& h) { return kqtest::isTone(h, 660); }

  kqtest::RtpEngine rtpengine;
  PeerProcess ours{QStringLiteral("engine"), {QStringLiteral("--device"), QStringLiteral("tone:440"),
                                              QStringLiteral("--local-address"), QStringLiteral("127.0.0.1")}};
  PlainRtpEndpoint plain{kqtest::freeUdpPort()};
  bool plainStarted = false;
  QString toPlainSdp;  // our last description as rtpengine handed it to the plain side
  QString ourAnswerSdp;  // our last answer to the plain side's offer, as we wrote it
};

TEST_F(RtpEngineInterop, TonesCrossBetweenOurEngineAndPlainRtpThroughRtpengine) {
  ASSERT_NO_FATAL_FAILURE(negotiate());
  EXPECT_TRUE(oursHears(tone660, "660 Hz")) << rtpengine.log().toStdString();
  EXPECT_TRUE(plainHears(tone440, "440 Hz")) << ours.request({{"op", "state"}}).dump() << rtpengine.log().toStdString();
}

// rtpengine passes on the direction our descriptions carry, offers and answers,
// holds included, with no flag telling it to: nothing in them may look like a hold
// of the older kind (a c= of 0.0.0.0) once the candidates are in.
TEST_F(RtpEngineInterop, ThePlainSideReadsTheDirectionWeWrote) {
  using webrtc::Direction;
  ASSERT_NO_FATAL_FAILURE(negotiate());
  ASSERT_TRUE(oursHears(tone660, "660 Hz")) << rtpengine.log().toStdString();
  const Direction all[] = {Direction::SendRecv, Direction::SendOnly, Direction::RecvOnly, Direction::Inactive,
                           Direction::SendRecv};
  for (const Direction d : all) {
    SCOPED_TRACE("we offer " + webrtc::toText(d).toStdString());
    ASSERT_NO_FATAL_FAILURE(negotiate(d));
    EXPECT_EQ(webrtc::sdp::audioDirection(toPlainSdp), d) << toPlainSdp.toStdString();
    EXPECT_FALSE(toPlainSdp.contains(QLatin1String("c=IN IP4 0.0.0.0"))) << toPlainSdp.toStdString();
  }
  for (const Direction d : all) {
    SCOPED_TRACE("the plain side offers " + webrtc::toText(d).toStdString());
    ASSERT_NO_FATAL_FAILURE(farEndOffers(d));
    EXPECT_EQ(webrtc::sdp::audioDirection(toPlainSdp), webrtc::answerDirection(d, Direction::SendRecv))
        << toPlainSdp.toStdString();
  }
  // And the call still carries audio both ways after all that.
  EXPECT_TRUE(oursHears(tone660, "660 Hz")) << rtpengine.log().toStdString();
  EXPECT_TRUE(plainHears(tone440, "440 Hz")) << rtpengine.log().toStdString();
}

// rtpengine offers "actpass" on every re-offer. Answered before the DTLS handshake has
// run, with webrtcbin's own choice ("active"), both ends would start it as clients and
// the call would stay mute for good: the role we already have is kept.
TEST_F(RtpEngineInterop, AReofferBeforeTheHandshakeKeepsOurDtlsRole) {
  ASSERT_NO_FATAL_FAILURE(negotiate());
  ASSERT_NO_FATAL_FAILURE(farEndOffers(webrtc::Direction::SendRecv));
  EXPECT_EQ(webrtc::sdp::dtlsSetup(ourAnswerSdp), QStringLiteral("passive")) << ourAnswerSdp.toStdString();
  EXPECT_TRUE(oursHears(tone660, "660 Hz")) << rtpengine.log().toStdString();
  EXPECT_TRUE(plainHears(tone440, "440 Hz")) << rtpengine.log().toStdString();
}

// The far end makes the first offer, turned into WebRTC by rtpengine with the flags a
// SIP proxy uses for a call towards a WebRTC client (rtpengine passive in DTLS, RTCP
// offered both muxed and on its own port, mid generated); our engine answers.
TEST_F(RtpEngineInterop, TonesCrossWhenTheFarEndOffersFirst) {
  auto toEngine = rtpengine.command({{"command", "offer"},
                                     {"call-id", "kq-interop"},
                                     {"from-tag", "plain"},
                                     {"sdp", plain.sdp(webrtc::Direction::SendRecv).toStdString()},
                                     {"transport-protocol", "UDP/TLS/RTP/SAVPF"},
                                     {"ICE", "force"},
                                     {"DTLS", "passive"},
                                     {"SDES", Json::array({"off"})},
                                     {"flags", Json::array({"generate-mid"})},
                                     {"replace", Json::array({"origin", "session-connection"})},
                                     {"rtcp-mux", Json::array({"offer"})}});
  ASSERT_TRUE(toEngine && toEngine->value("result", "") == "ok") << (toEngine ? toEngine->dump() : "no reply")
                                                                 << rtpengine.log().toStdString();
  Json answer = ours.request({{"op", "answer"}, {"sdp", (*toEngine)["sdp"]}});
  ASSERT_TRUE(answer.contains("sdp")) << answer.dump() << "\n" << (*toEngine)["sdp"].get<std::string>();
  auto toPlain = rtpengine.command({{"command", "answer"},
                                    {"call-id", "kq-interop"},
                                    {"from-tag", "plain"},
                                    {"to-tag", "engine"},
                                    {"sdp", answer["sdp"]},
                                    {"transport-protocol", "RTP/AVP"},
                                    {"ICE", "remove"},
                                    {"DTLS", "off"},
                                    {"rtcp-mux", Json::array({"demux"})}});
  ASSERT_TRUE(toPlain && toPlain->value("result", "") == "ok") << (toPlain ? toPlain->dump() : "no reply")
                                                               << rtpengine.log().toStdString();
  ASSERT_TRUE(plain.start(core::qstr((*toPlain)["sdp"])));
  plainStarted = true;
  EXPECT_TRUE(oursHears(tone660, "660 Hz")) << (*toEngine)["sdp"].get<std::string>() << "\n"
                                            << answer["sdp"].get<std::string>() << rtpengine.log().toStdString();
  EXPECT_TRUE(plainHears(tone440, "440 Hz")) << ours.request({{"op", "state"}}).dump() << rtpengine.log().toStdString();
}

// The plain endpoint neither gates what it plays nor stops sending on hold, so each
// of our two gates shows on its own: what we send where the direction forbids it is
// heard there, and what we play where it forbids playing is heard here. The hold is
// offered by our engine or by the far end (our engine answers).
struct InteropHoldCase {
  const char* name;
  bool farEndOffers;
  webrtc::Direction offered;
};

void PrintTo(const InteropHoldCase& c, std::ostream* os) { *os << c.name; }

class RtpEngineHold : public RtpEngineInterop, public ::testing::WithParamInterface<InteropHoldCase> {};

TEST_P(RtpEngineHold, OurEngineSendsAndPlaysOnlyWhatTheDirectionAllows) {
  const InteropHoldCase c = GetParam();
  ASSERT_NO_FATAL_FAILURE(negotiate());
  ASSERT_TRUE(oursHears(tone660, "660 Hz")) << rtpengine.log().toStdString();
  ASSERT_TRUE(plainHears(tone440, "440 Hz"));
  const bool weSend = c.farEndOffers ? webrtc::receives(c.offered) : webrtc::sends(c.offered);
  const bool wePlay = c.farEndOffers ? webrtc::sends(c.offered) : webrtc::receives(c.offered);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    if (c.farEndOffers)
      ASSERT_NO_FATAL_FAILURE(farEndOffers(c.offered));
    else
      ASSERT_NO_FATAL_FAILURE(negotiate(c.offered));
    if (weSend)
      EXPECT_TRUE(plainHears(tone440, "440 Hz"));
    else
      EXPECT_TRUE(plainHears(kqtest::isQuietOrNothing, "silence or nothing"));
    // The plain endpoint keeps sending: playback must turn it into silence.
    if (wePlay)
      EXPECT_TRUE(oursHears(tone660, "660 Hz"));
    else
      EXPECT_TRUE(oursHears(kqtest::isSilence, "silence"));

    if (c.farEndOffers)
      ASSERT_NO_FATAL_FAILURE(farEndOffers(webrtc::Direction::SendRecv));
    else
      ASSERT_NO_FATAL_FAILURE(negotiate());
    EXPECT_TRUE(oursHears(tone660, "660 Hz"));
    EXPECT_TRUE(plainHears(tone440, "440 Hz"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Directions, RtpEngineHold,
    ::testing::Values(InteropHoldCase{"WeHoldSendOnly", false, webrtc::Direction::SendOnly},
                      InteropHoldCase{"WeOfferRecvOnly", false, webrtc::Direction::RecvOnly},
                      InteropHoldCase{"WeHoldInactive", false, webrtc::Direction::Inactive},
                      InteropHoldCase{"FarEndHoldsSendOnly", true, webrtc::Direction::SendOnly},
                      InteropHoldCase{"FarEndHoldsInactive", true, webrtc::Direction::Inactive}),
    [](const auto& info) { return std::string(info.param.name); });

// rtpengine binds its media ports with SO_REUSEADDR, and so does any GStreamer udpsrc:
// a second rtpengine given a block where one port is held that way would bind beside
// it and take its datagrams. A block is chosen only when no port of it is held.
TEST(FixturePorts, AMediaBlockIsOneWhereNoSocketHoldsAnyPort) {
  std::vector<std::unique_ptr<QUdpSocket>> holders;
  auto hold = [&](quint16 port) {
    auto s = std::make_unique<QUdpSocket>();
    const bool bound = s->bind(QHostAddress::LocalHost, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);
    holders.push_back(std::move(s));
    return bound;
  };
  // Four blocks of 100 in the ports no fixture hands out (the peers of the tests running
  // beside this one would otherwise sit in them); three hold one port each, at the
  // start, the middle and the end.
  constexpr int low = kqtest::kReservedForPortTests;
  static_assert(kqtest::kReservedForPortTestsEnd - low >= 400);
  ASSERT_TRUE(hold(low) && hold(low + 150) && hold(low + 399));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(kqtest::freeUdpBlock(low, low + 400, 100), low + 200);
  ASSERT_TRUE(hold(low + 250));
  EXPECT_EQ(kqtest::freeUdpBlock(low, low + 400, 100), 0) << "every block holds a port";
}

}  // namespace
