// The server's UDP side reaches a SIPp far end: later tests script calls with
// SIPp behind Kamailio. Here SIPp's built-in caller and callee make one call
// through it.
#include "kamailio_fixture.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

TEST(KamailioSipp, BuiltInCallGoesThroughTheServerOverUdp) {
  kqtest::KamailioPeer peer;
  QString error;
  ASSERT_TRUE(peer.start(&error)) << error.toStdString();

  QProcess callee;
  callee.setProcessChannelMode(QProcess::MergedChannels);
  callee.setWorkingDirectory(peer.runtimeDir());
  // The callee listens on sippPort(), where the server sends requests for users named "sipp...".
  // The caller's -s sipp-callee below is what brings the call here.
  callee.start("sipp", {"-sn", "uas", "-i", "127.0.0.1", "-p", QString::number(peer.sippPort()), "-m", "1",
                        "-nostdin", "-timeout", "30s"});
  ASSERT_TRUE(callee.waitForStarted(10000)) << callee.errorString().toStdString();

  // The caller needs a port of its own, since the callee already holds sippPort() on the same
  // address.
  const auto callerPort = kqtest::freeLoopbackPorts(1).front();
  QProcess caller;
  caller.setProcessChannelMode(QProcess::MergedChannels);
  caller.setWorkingDirectory(peer.runtimeDir());
  caller.start("sipp", {QStringLiteral("127.0.0.1:%1").arg(peer.udpPort()), "-sn", "uac", "-s", "sipp-callee", "-i",
                        "127.0.0.1", "-p", QString::number(callerPort), "-m", "1", "-nostdin", "-timeout", "30s",
                        "-recv_timeout", "10000"});
  ASSERT_TRUE(caller.waitForStarted(10000)) << caller.errorString().toStdString();
  // Longer than SIPp's own 30 s limit, so a stuck call normally ends with SIPp exiting by itself,
  // and its exit code and output can be reported.
  ASSERT_TRUE(caller.waitForFinished(40000));
  EXPECT_EQ(caller.exitCode(), 0) << caller.readAll().right(3000).toStdString() << peer.output().toStdString();
  if (!callee.waitForFinished(10000)) callee.kill();
  EXPECT_EQ(callee.exitCode(), 0) << callee.readAll().right(3000).toStdString();
}

}  // namespace
