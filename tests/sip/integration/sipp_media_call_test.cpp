// Our stack calls a SIPp far end through Kamailio, which challenges the INVITE
// with 407, with rtpengine between the WebRTC leg (ours) and plain RTP (SIPp's). The far end plays our audio back, so
// what we hear is our own tone: first as early media in a 183, then after the
// 200 and our ACK; the call ends with our BYE.

#include "../qstring_printer.h"
#include "rtpengine_control.h"
#include "tone_stack.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

using kqtest::waitUntil;

TEST(SippMediaCall, EarlyMediaHeardThenAnsweredEchoAndBye) {
  kqtest::RtpEngine rtpengine;
  ASSERT_TRUE(rtpengine.started()) << rtpengine.log().toStdString();
  kqtest::KamailioPeer peer;
  peer.rtpenginePort = rtpengine.ngPort();
  QString error;
  ASSERT_TRUE(peer.start(&error)) << error.toStdString();
  kqtest::Stack alice(peer, "alice", "alice-secret", 440);
  alice.echoCancellation = false;  // the far end echoes our own tone
  ASSERT_TRUE(waitUntil([&] { return alice.ua->isRegistered(); }, 15000)) << peer.output().right(3000).toStdString();

  QProcess farEnd;
  farEnd.setProcessChannelMode(QProcess::MergedChannels);
  farEnd.setWorkingDirectory(peer.runtimeDir());
  farEnd.start("sipp", {"-sf", QStringLiteral(KQ_TEST_PEERS_DIR) + "/sipp/uas_early_echo.xml", "-i", "127.0.0.1",
                        "-p", QString::number(peer.sippPort()), "-mi", "127.0.0.1", "-mp",
                        QString::number(kqtest::freeUdpPort() & ~1), "-rtp_echo", "-m", "1", "-nostdin", "-timeout",
                        "60s", "-trace_msg", "-message_file", peer.runtimeDir() + "/sipp_messages.log"});
  ASSERT_TRUE(farEnd.waitForStarted(10000)) << farEnd.errorString().toStdString();
  auto logs = [&] {
    QFile messages(peer.runtimeDir() + "/sipp_messages.log");
    messages.open(QIODevice::ReadOnly);
    return (farEnd.readAll().right(2000) + messages.readAll().right(6000) + peer.output().right(2000).toUtf8())
        .toStdString();
  };
  kqtest::pump(20);

  alice.call("sippecho");
  ASSERT_TRUE(waitUntil([&] { return alice.seen.contains("progress"); }, 15000)) << logs();
  // Kamailio challenged the INVITE with 407; the session went on with the answered copy.
  EXPECT_TRUE(alice.session->outgoingInvite()->hasHeader("proxy-authorization"));
  // Early media: our own tone comes back before the call is answered.
  kqtest::expectHears(alice, 440, 880, "Alice (early)");
  EXPECT_EQ(alice.session->status(), sip::RTCSession::STATUS_1XX_RECEIVED);

  ASSERT_TRUE(waitUntil([&] { return alice.seen.contains("confirmed"); }, 15000)) << logs();
  kqtest::expectHears(alice, 440, 880, "Alice (answered)");

  alice.session->terminate();
  EXPECT_TRUE(alice.seen.contains("ended local"));
  // The loop must run for the BYE to leave the socket.
  ASSERT_TRUE(waitUntil([&] { return farEnd.state() == QProcess::NotRunning; }, 20000)) << logs();
  EXPECT_EQ(farEnd.exitCode(), 0) << logs();
}

}  // namespace
