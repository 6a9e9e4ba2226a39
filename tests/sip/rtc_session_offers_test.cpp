// The SDP rewriting of in-dialog offers: the hold directions of our offers for
// every pair of hold flags, the BUNDLE group they carry, the hold verdict of a far
// end's offer, and the split of a far end's offer into audio and refused sections.

#include "sip/rtc_session_offers.h"

#include "qstring_printer.h"
#include "sip/sdp.h"

#include <gtest/gtest.h>

namespace {

using sip::offers::mangleOffer;

// The session text lands between the t= line and the first m-line, so whatever a test passes there
// is session level. The pieces are only joined, so each line passed in must bring its own CRLF.
QString offerWith(const QString& mlines, const QString& session = {}) {
  return QStringLiteral("v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n") + session + mlines;
}

// An empty direction leaves the a= line out altogether, which is how the tests build an m-line
// without one. The section is open at its end: text appended by the caller, such as "a=mid:0\r\n",
// still belongs to this audio section.
QString audioLine(const QString& direction, int port = 9) {
  return QStringLiteral("m=audio %1 UDP/TLS/RTP/SAVPF 96\r\nc=IN IP4 0.0.0.0\r\na=rtpmap:96 opus/48000/2\r\n")
             .arg(port) +
         (direction.isEmpty() ? QString() : "a=" + direction + "\r\n");
}

// Parses the text afresh and counts m-lines from 0 in their order in the SDP. An m-line without a
// direction gives a null string, which compares equal to the "" used in the tables.
QString directionOf(const QString& sdp, int index) {
  const Json record = sip::sdp::parse(sdp);
  const Json& m = record["media"][index];
  return m.contains("direction") ? core::qstr(m["direction"]) : QString();
}

// One direction, in, is put on both the audio and the video section, and one result, out, is
// expected of both.
struct MangleCase {
  bool localHold;
  bool remoteHold;
  QString in;   // empty: no direction line
  QString out;  // empty: still none
};

class Mangle : public ::testing::TestWithParam<MangleCase> {};

// Traced for {true, false, "recvonly", "inactive"}: both sections go in as recvonly, only our own
// hold is set, and both must come out inactive. A missing direction stays missing when neither
// flag is set, while each of the three hold combinations writes one.
TEST_P(Mangle, AudioAndVideoFollowTheHoldFlags) {
  const MangleCase& c = GetParam();
  const QString video = QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 97\r\na=rtpmap:97 VP8/90000\r\n") +
                        (c.in.isEmpty() ? QString() : "a=" + c.in + "\r\n");
  const auto out = mangleOffer(offerWith(audioLine(c.in) + video), c.localHold, c.remoteHold);
  // The result is an optional, so it has to hold a value before the lines below may dereference
  // it.
  ASSERT_TRUE(out);
  EXPECT_EQ(directionOf(*out, 0), c.out);
  EXPECT_EQ(directionOf(*out, 1), c.out);
}

// Every row of the direction table, for each direction an m-line may carry.
INSTANTIATE_TEST_SUITE_P(
    DirectionTable, Mangle,
    ::testing::Values(
        MangleCase{false, false, "", ""}, MangleCase{false, false, "sendrecv", "sendrecv"},
        MangleCase{false, false, "sendonly", "sendrecv"}, MangleCase{false, false, "recvonly", "sendrecv"},
        MangleCase{false, false, "inactive", "sendrecv"},
        MangleCase{true, false, "", "sendonly"}, MangleCase{true, false, "sendrecv", "sendonly"},
        MangleCase{true, false, "recvonly", "inactive"}, MangleCase{true, false, "sendonly", "sendonly"},
        MangleCase{true, false, "inactive", "inactive"},
        MangleCase{true, true, "", "inactive"}, MangleCase{true, true, "sendrecv", "inactive"},
        MangleCase{true, true, "sendonly", "inactive"}, MangleCase{true, true, "recvonly", "inactive"},
        MangleCase{true, true, "inactive", "inactive"},
        MangleCase{false, true, "", "recvonly"}, MangleCase{false, true, "sendrecv", "recvonly"},
        MangleCase{false, true, "recvonly", "inactive"}, MangleCase{false, true, "sendonly", "sendonly"},
        MangleCase{false, true, "inactive", "inactive"}));

// Three sections share one offer so that a single call shows what is rewritten and what is not:
// audio on port 0, audio on port 9, and an application section, whose sendonly must survive with
// and without hold.
TEST(MangleOffer, PortZeroAndOtherMediaKeepTheirDirections) {
  const QString app = QStringLiteral("m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\na=sendonly\r\n");
  const QString sdp = offerWith(audioLine("inactive", 0) + audioLine("recvonly") + app);
  const auto resumed = mangleOffer(sdp, false, false);
  ASSERT_TRUE(resumed);
  EXPECT_EQ(directionOf(*resumed, 0), "inactive");  // port 0: left alone
  EXPECT_EQ(directionOf(*resumed, 1), "sendrecv");
  EXPECT_EQ(directionOf(*resumed, 2), "sendonly");
  // The port test belongs to the first row only.
  const auto held = mangleOffer(sdp, true, true);
  EXPECT_EQ(directionOf(*held, 0), "inactive");
  EXPECT_EQ(directionOf(*held, 2), "sendonly");
  // The port 0 section above is inactive before and after, so it can't show whether a hold
  // rewrites it. This one starts as sendrecv and has to become sendonly, which proves that a hold
  // reaches port 0 as well.
  const auto heldPortZero = mangleOffer(offerWith(audioLine("sendrecv", 0)), true, false);
  EXPECT_EQ(directionOf(*heldPortZero, 0), "sendonly");
}

TEST(MangleOffer, NoTextInNoTextOutAndAlwaysRewritten) {
  EXPECT_FALSE(mangleOffer(std::nullopt, true, false));
  // Unchanged directions still come back in the writer's form.
  const QString sdp = offerWith(audioLine("sendrecv")) + "a=x-odd\r\n";
  // With no hold, sendrecv maps to itself, so a difference between input and output can come only
  // from parsing and writing. The expected text is therefore the input's own round trip and not
  // the input string.
  const auto out = mangleOffer(sdp, false, false);
  ASSERT_TRUE(out);
  Json record = sip::sdp::parse(sdp);
  EXPECT_EQ(*out, sip::sdp::write(record));
}

// An existing BUNDLE group is rebuilt from at most two ids: the first audio section that has a mid
// and the first video section that has one. Without a BUNDLE group none is added, and without a
// usable mid the old group stays as it was.
TEST(FixBundleGroups, BundlesTheFirstAudioAndVideoWithAMid) {
  struct Case {
    QString groups;
    QString mlines;
    QString expected;  // the group lines after the fix
  };
  const QString a0 = audioLine("sendrecv") + "a=mid:0\r\n";
  const QString a1 = audioLine("sendrecv") + "a=mid:1\r\n";
  const QString v2 = QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 97\r\na=mid:2\r\n");
  const QString noMid = audioLine("sendrecv");
  // In the third row the first audio section has no mid, so the next one, mid 1, is taken; there
  // is no video, so the group is "BUNDLE 1". It also moves behind the LS group, because the
  // rebuilt group goes last while the other groups keep their order.
  const Case cases[] = {
      {"a=group:BUNDLE 0 1 2\r\n", a0 + a1 + v2, "a=group:BUNDLE 0 2\r\n"},
      {"a=group:LS 0 1\r\na=group:BUNDLE 0 1 2\r\n", a0 + a1 + v2, "a=group:LS 0 1\r\na=group:BUNDLE 0 2\r\n"},
      {"a=group:BUNDLE 1 0\r\na=group:LS 0 1\r\n", noMid + a1 + a0, "a=group:LS 0 1\r\na=group:BUNDLE 1\r\n"},
      {"a=group:LS 0 1\r\n", a0 + a1 + v2, "a=group:LS 0 1\r\n"},
      {"a=group:BUNDLE 7\r\n", noMid, "a=group:BUNDLE 7\r\n"},
      {"", a0 + v2, ""},
  };
  for (const Case& c : cases) {
    Json record = sip::sdp::parse(offerWith(c.mlines, c.groups));
    sip::offers::fixBundleGroups(record);
    const QString text = sip::sdp::write(record);
    // Only the group lines are compared, in the order written. Splitting removes the CRLF, so it
    // is put back to match the expected strings.
    QString groups;
    for (const QString& line : text.split("\r\n"))
      if (line.startsWith("a=group:")) groups += line + "\r\n";
    EXPECT_EQ(groups, c.expected) << c.groups.toStdString();
  }
  // The mangled offer carries the fixed group and still holds every m-line.
  const auto out = mangleOffer(offerWith(a0 + a1 + v2, "a=group:BUNDLE 0 1 2\r\n"), true, false);
  EXPECT_TRUE(out->contains("a=group:BUNDLE 0 2\r\n"));
  // Mid 1 has left the group, but its section must stay: dropping an m-line would shift the ones
  // after it.
  EXPECT_EQ(sip::sdp::parse(*out)["media"].size(), 3u);
}

// A far end that sends only or is inactive counts as holding us. With several sections the last
// audio or video one wins: sendonly audio followed by sendrecv video is no hold, and sendrecv
// audio followed by inactive video is one.
TEST(ReadOffer, TheLastAudioOrVideoLineDecidesTheHold) {
  struct Case {
    QString session;
    QString mlines;
    bool hold;
    bool audio;
    bool video;
  };
  const QString vSendrecv = QStringLiteral("m=video 9 RTP/AVP 97\r\na=sendrecv\r\n");
  const QString vInactive = QStringLiteral("m=video 9 RTP/AVP 97\r\na=inactive\r\n");
  const QString text = QStringLiteral("m=text 9 RTP/AVP 98\r\na=inactive\r\n");
  // The two rows with session text show the precedence: a session-level sendonly counts for an
  // m-line that has no direction, while an m-line's own sendrecv beats a session-level inactive.
  const Case cases[] = {
      {"", audioLine("sendonly") + vSendrecv, false, true, true},
      {"", audioLine("sendrecv") + vInactive, true, true, true},
      {"", audioLine("inactive"), true, true, false},
      {"", audioLine("sendonly"), true, true, false},
      {"", audioLine("recvonly"), false, true, false},
      {"", audioLine("sendrecv"), false, true, false},
      {"", audioLine(""), false, true, false},
      {"a=sendonly\r\n", audioLine(""), true, true, false},
      {"a=inactive\r\n", audioLine("sendrecv"), false, true, false},
      {"", audioLine("sendrecv") + text, false, true, false},  // a text m-line never decides
      {"", text, false, false, false},
      {"", "", false, false, false},
  };
  for (const Case& c : cases) {
    const auto v = sip::offers::readOffer(sip::sdp::parse(offerWith(c.mlines, c.session)));
    EXPECT_EQ(v.hold, c.hold) << (c.session + c.mlines).toStdString();
    EXPECT_EQ(v.hasAudio, c.audio) << (c.session + c.mlines).toStdString();
    EXPECT_EQ(v.hasVideo, c.video) << (c.session + c.mlines).toStdString();
  }
  // A record without any media list must be readable too and gives no hold.
  EXPECT_FALSE(sip::offers::readOffer(Json()).hold);
}

TEST(AudioOnlyOffer, OtherSectionsLeaveTheEngineAndComeBackWithPortZeroInPlace) {
  // The audio section sits in the middle on purpose, so that a refused section has to be put back
  // both before and after it. All three mids are in the BUNDLE group, which must shrink to the one
  // that is left.
  const QString offer = offerWith(QStringLiteral("m=text 9 RTP/AVP 98\r\na=mid:t\r\n") + audioLine("sendrecv") +
                                      "a=mid:a\r\nm=video 9 RTP/AVP 97\r\na=mid:v\r\n",
                                  "a=group:BUNDLE t a v\r\n");
  const auto split = sip::offers::audioOnly(offer);
  EXPECT_TRUE(split.changed);
  const Json engine = sip::sdp::parse(split.forEngine);
  ASSERT_EQ(engine["media"].size(), 1u);
  EXPECT_TRUE(split.forEngine.contains("a=group:BUNDLE a\r\n"));
  // This stands for the engine's answer, which knows only the audio section. SDP requires an
  // answer to have as many m-lines as the offer, in the same order, so the refused ones are
  // restored from split.
  const QString answer = sip::offers::withRejectedSections(offerWith(audioLine("sendrecv") + "a=mid:a\r\n"), split);
  const Json a = sip::sdp::parse(answer);
  ASSERT_EQ(a["media"].size(), 3u);
  EXPECT_EQ(a["media"][0]["type"], "text");
  EXPECT_EQ(a["media"][0]["port"], 0);
  EXPECT_EQ(a["media"][1]["type"], "audio");
  EXPECT_EQ(a["media"][2]["type"], "video");
  EXPECT_EQ(a["media"][2]["port"], 0);
  // The answer has no session-level address: each refused section brings one.
  EXPECT_EQ(answer.count("c=IN IP4 0.0.0.0\r\n"), 3);
  // An audio-only offer passes through untouched.
  const QString plain = offerWith(audioLine("sendrecv"));
  EXPECT_EQ(sip::offers::audioOnly(plain).forEngine, plain);
}

}  // namespace
