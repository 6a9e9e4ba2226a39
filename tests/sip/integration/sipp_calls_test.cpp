// Calls between our stack and SIPp far ends through Kamailio (with rtpengine
// bridging WebRTC and plain RTP): an incoming call answered and hung up by SIPp; a CANCEL while the far end rings; a late
// offer whose ACK brings no answer; bodies that are not SDP and SDP with a
// charset parameter.

#include "../qstring_printer.h"
#include "rtpengine_control.h"
#include "tone_stack.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

using kqtest::waitUntil;

class SippCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rtpengine.started()) << rtpengine.log().toStdString();
    peer.rtpenginePort = rtpengine.ngPort();
    QString error;
    ASSERT_TRUE(peer.start(&error)) << error.toStdString();
    alice = std::make_unique<kqtest::Stack>(peer, "alice", "alice-secret", 440);
    ASSERT_TRUE(waitUntil([&] { return alice->ua->isRegistered(); }, 15000)) << peer.output().right(3000).toStdString();
  }
  void TearDown() override {
    alice.reset();
    if (farEnd.state() != QProcess::NotRunning) {
      farEnd.kill();
      farEnd.waitForFinished(3000);
    }
  }
  // A SIPp far end: calling us (uac) or waiting for our call (uas) on Kamailio's SIPp port.
  void startSipp(const QString& scenario, bool callsUs, bool echo = false) {
    QStringList args;
    if (callsUs) args << QStringLiteral("127.0.0.1:%1").arg(peer.udpPort()) << "-s" << "alice";
    args << "-sf" << QStringLiteral(KQ_TEST_PEERS_DIR) + "/sipp/" + scenario << "-i" << "127.0.0.1" << "-p"
         << QString::number(peer.sippPort()) << "-m" << "1" << "-nostdin" << "-timeout" << "60s" << "-trace_msg"
         << "-message_file" << peer.runtimeDir() + "/sipp_messages.log";
    if (echo) args << "-mi" << "127.0.0.1" << "-mp" << QString::number(kqtest::freeUdpPort() & ~1) << "-rtp_echo";
    farEnd.setProcessChannelMode(QProcess::MergedChannels);
    farEnd.setWorkingDirectory(peer.runtimeDir());
    farEnd.start("sipp", args);
    ASSERT_TRUE(farEnd.waitForStarted(10000)) << farEnd.errorString().toStdString();
    kqtest::pump(20);
  }
  // The far end ran its scenario to the end.
  ::testing::AssertionResult farEndDone() {
    if (!waitUntil([&] { return farEnd.state() == QProcess::NotRunning; }, 30000))
      return ::testing::AssertionFailure() << "SIPp still running\n" << logs();
    if (farEnd.exitCode() != 0) return ::testing::AssertionFailure() << "SIPp exit " << farEnd.exitCode() << "\n" << logs();
    return ::testing::AssertionSuccess();
  }
  std::string logs() {
    QFile messages(peer.runtimeDir() + "/sipp_messages.log");
    messages.open(QIODevice::ReadOnly);
    return (farEnd.readAll().right(2000) + messages.readAll().right(6000) + peer.output().right(2000).toUtf8() + rtpengine.log().right(5000).toUtf8())
        .toStdString();
  }

  kqtest::RtpEngine rtpengine;
  kqtest::KamailioPeer peer;
  std::unique_ptr<kqtest::Stack> alice;
  QProcess farEnd;
};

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
