#pragma once
// One of our stacks ("alice", a 440 Hz tone) registered on Kamailio with
// rtpengine, and a SIPp far end behind it: calling us (uac scenarios) or waiting
// for our call (uas scenarios) on Kamailio's SIPp port.

#include "../qstring_printer.h"
#include "rtpengine_control.h"
#include "tone_stack.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace kqtest {

class SippFarEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rtpengine.started()) << rtpengine.log().toStdString();
    peer.rtpenginePort = rtpengine.ngPort();
    QString error;
    ASSERT_TRUE(peer.start(&error)) << error.toStdString();
    alice = std::make_unique<kqtest::Stack>(peer, "alice", "alice-secret", 440);
    ASSERT_TRUE(kqtest::waitUntil([&] { return alice->ua->isRegistered(); }, 15000)) << peer.output().right(3000).toStdString();
  }
  void TearDown() override {
    alice.reset();
    if (farEnd.state() != QProcess::NotRunning) {
      farEnd.kill();
      farEnd.waitForFinished(3000);
    }
  }
  // A SIPp far end: calling us (uac) or waiting for our call (uas) on Kamailio's SIPp port.
  // `extra` goes on SIPp's command line (-key values for the scenario).
  void startSipp(const QString& scenario, bool callsUs, bool echo = false, const QStringList& extra = {}) {
    QStringList args;
    if (callsUs) args << QStringLiteral("127.0.0.1:%1").arg(peer.udpPort()) << "-s" << "alice";
    args << "-sf" << QStringLiteral(KQ_TEST_PEERS_DIR) + "/sipp/" + scenario << "-i" << "127.0.0.1" << "-p"
         << QString::number(peer.sippPort()) << "-m" << "1" << "-nostdin" << "-timeout" << "60s" << "-trace_msg"
         << "-message_file" << peer.runtimeDir() + "/sipp_messages.log";
    if (echo) args << "-mi" << "127.0.0.1" << "-mp" << QString::number(kqtest::freeUdpPort() & ~1) << "-rtp_echo";
    // Scenarios that answer with a codec of the test's choice take Opus unless told
    // otherwise (SIPp keeps the first value of a key).
    args << extra;
    if (!extra.contains(QStringLiteral("fmts"))) args << "-key" << "fmts" << "96" << "-key" << "rtpmap" << "96 opus/48000/2";
    // Our own tone comes back: the echo canceller would remove it (see Stack).
    if (echo) alice->echoCancellation = false;
    farEnd.setProcessChannelMode(QProcess::MergedChannels);
    farEnd.setWorkingDirectory(peer.runtimeDir());
    farEnd.start("sipp", args);
    ASSERT_TRUE(farEnd.waitForStarted(10000)) << farEnd.errorString().toStdString();
    kqtest::pump(20);
  }
  // The far end ran its scenario to the end.
  ::testing::AssertionResult farEndDone() {
    if (!kqtest::waitUntil([&] { return farEnd.state() == QProcess::NotRunning; }, 30000))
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

}  // namespace kqtest
