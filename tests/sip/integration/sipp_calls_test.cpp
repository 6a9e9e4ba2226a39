// Calls between our stack and SIPp far ends through Kamailio (with rtpengine
// bridging WebRTC and plain RTP): an incoming call answered and hung up by SIPp; a CANCEL while the far end rings; a late
// offer whose ACK brings no answer; bodies that are not SDP and SDP with a
// charset parameter.

#include "sipp_far_end.h"

#include <gtest/gtest.h>

namespace {

using kqtest::waitUntil;

class SippCalls : public kqtest::SippFarEnd {};

// SIPp plays back what it receives, so our own tone heard here crossed rtpengine both ways.
TEST_F(SippCalls, IncomingCallAnsweredAndHungUpByFarEnd) {
  startSipp("uac_echo.xml", true, true);
  ASSERT_TRUE(waitUntil([&] { return alice->seen.contains("ringing"); }, 15000)) << logs();
  alice->answer();
  ASSERT_TRUE(waitUntil([&] { return alice->seen.contains("confirmed"); }, 15000)) << logs();
  EXPECT_EQ(alice->seen, (QStringList{"ringing", "progress", "accepted", "confirmed"}));
  kqtest::expectHears(*alice, 440, 880, "Alice (answered, echoed)");
  ASSERT_TRUE(waitUntil([&] { return alice->seen.contains("ended remote"); }, 15000)) << logs();
  EXPECT_TRUE(farEndDone());
  EXPECT_EQ(alice->ua->sessionCount(), 0);
}

TEST_F(SippCalls, CancelWhileTheFarEndRings) {
  startSipp("uas_ring_cancel.xml", false);
  alice->call("sippring");
  ASSERT_TRUE(waitUntil([&] { return alice->seen.contains("progress"); }, 15000)) << logs();
  alice->session->terminate();
  EXPECT_EQ(alice->seen.filter("failed"), QStringList{"failed local Canceled"});
  EXPECT_TRUE(farEndDone());
}

TEST_F(SippCalls, AnswerCrossingOurCancelIsAcknowledgedAndHungUp) {
  startSipp("uas_cancel_crossing.xml", false);
  alice->call("sippcross");
  ASSERT_TRUE(waitUntil([&] { return alice->seen.contains("progress"); }, 15000)) << logs();
  alice->session->terminate();
  // The far end's scenario ends only after our ACK and BYE for its 200.
  EXPECT_TRUE(farEndDone());
  EXPECT_EQ(alice->seen.filter("failed"), QStringList{"failed local Canceled"});
  EXPECT_FALSE(alice->seen.contains("confirmed"));
}

TEST_F(SippCalls, VideoSectionAnsweredWithPortZero) {
  startSipp("uac_audio_video.xml", true);
  ASSERT_TRUE(waitUntil([&] { return alice->seen.contains("ringing"); }, 15000)) << logs();
  alice->answer();
  ASSERT_TRUE(waitUntil([&] { return alice->seen.contains("ended remote"); }, 15000)) << logs();
  // The far end's scenario checks the answer: audio kept, video refused with port 0.
  EXPECT_TRUE(farEndDone());
}

TEST_F(SippCalls, ForkedAnswersOneCallTheOtherBranchAcknowledgedAndHungUp) {
  QProcess second;
  second.setProcessChannelMode(QProcess::MergedChannels);
  second.setWorkingDirectory(peer.runtimeDir());
  second.start("sipp", {"-sf", QStringLiteral(KQ_TEST_PEERS_DIR) + "/sipp/uas_fork_answer.xml", "-i", "127.0.0.1", "-p",
                        QString::number(peer.secondSippPort()), "-m", "1", "-nostdin", "-timeout", "60s", "-mi",
                        "127.0.0.1", "-mp", QString::number(kqtest::freeUdpPort() & ~1)});
  ASSERT_TRUE(second.waitForStarted(10000));
  startSipp("uas_fork_answer.xml", false, true);
  alice->call("sippfork");
  ASSERT_TRUE(waitUntil([&] { return alice->seen.contains("confirmed"); }, 15000)) << logs();
  // The branch that answered second is acknowledged and ended at once.
  const bool oneEnded = waitUntil(
      [&] { return farEnd.state() == QProcess::NotRunning || second.state() == QProcess::NotRunning; }, 10000);
  EXPECT_TRUE(oneEnded) << logs() << second.readAll().toStdString();
  EXPECT_EQ(alice->session->status(), sip::RTCSession::STATUS_CONFIRMED);
  alice->session->terminate();
  EXPECT_TRUE(farEndDone());
  EXPECT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 15000));
  EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();
  EXPECT_EQ(alice->seen.filter("confirmed").size(), 1);
  EXPECT_TRUE(alice->seen.filter("failed").isEmpty());
}

TEST_F(SippCalls, LateOfferWithEmptyAckEndsWithByeReason400) {
  startSipp("uac_late_offer.xml", true);
  ASSERT_TRUE(waitUntil([&] { return alice->seen.contains("ringing"); }, 15000)) << logs();
  EXPECT_TRUE(alice->session->lateOffer());
  alice->answer();
  ASSERT_TRUE(waitUntil([&] { return alice->seen.contains("ended local"); }, 15000)) << logs();
  EXPECT_TRUE(farEndDone());
}

TEST_F(SippCalls, BodyThatIsNotSdpGets415) {
  startSipp("uac_text_plain.xml", true);
  EXPECT_TRUE(farEndDone());
  EXPECT_FALSE(alice->seen.contains("ringing"));
}

TEST_F(SippCalls, SdpWithCharsetParameterRings) {
  startSipp("uac_charset.xml", true);
  ASSERT_TRUE(waitUntil([&] { return alice->seen.contains("ringing"); }, 15000)) << logs();
  sip::TerminateOptions o;
  o.status_code = 486;
  alice->session->terminate(o);
  EXPECT_TRUE(farEndDone());
}

}  // namespace
