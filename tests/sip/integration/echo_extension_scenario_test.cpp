// The local stack's echo extension (uas_echo.xml) against a caller that holds,
// resumes and sends keypad INFOs as the softphone does: every re-INVITE is answered
// with the direction RFC 3264 gives for its offer and every INFO with 200, in any
// order, until the BYE; a merge's REFER (to "twc...") is accepted and the echo then
// ends the merged leg itself, as the platform does. Two SIPp processes on loopback.

#include "../event_wait.h"
#include "rtpengine_control.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each caller scenario checks what it gets and fails its run otherwise; both sides
// must end with success (the echo's run ends with the call).
struct Caller {
  const char* name;
  const char* scenario;
};

void PrintTo(const Caller& c, std::ostream* os) { *os << c.name; }

class EchoExtensionScenario : public ::testing::TestWithParam<Caller> {};

TEST_P(EchoExtensionScenario, TheCallerAndTheEchoBothEndWell) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const quint16 echoPort = kqtest::freeUdpPort();
  const quint16 callerPort = kqtest::freeUdpPort();
  auto start = [&](QProcess& p, QStringList args) {
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral("sipp"), args);
    return p.waitForStarted(10000);
  };
  const QString peers = QStringLiteral(KQ_TEST_PEERS_DIR) + QStringLiteral("/sipp/");
  QProcess echo;
  ASSERT_TRUE(start(echo, {"-sf", peers + "uas_echo.xml", "-i", "127.0.0.1", "-p", QString::number(echoPort), "-m", "1",
                           "-nostdin", "-timeout", "30s"}));
  kqtest::waitUntil([] { return false; }, 300);
  QProcess caller;
  ASSERT_TRUE(start(caller, {QStringLiteral("127.0.0.1:%1").arg(echoPort), "-sf", peers + QString::fromLatin1(GetParam().scenario), "-i",
                             "127.0.0.1", "-p", QString::number(callerPort), "-m", "1", "-nostdin", "-timeout", "30s"}));
  ASSERT_TRUE(kqtest::waitUntil([&] { return caller.state() == QProcess::NotRunning; }, 30000));
  EXPECT_EQ(caller.exitCode(), 0) << caller.readAll().right(3000).toStdString();
  ASSERT_TRUE(kqtest::waitUntil([&] { return echo.state() == QProcess::NotRunning; }, 10000));
  EXPECT_EQ(echo.exitCode(), 0) << echo.readAll().right(3000).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Callers, EchoExtensionScenario,
    ::testing::Values(Caller{"ReInvitesByDirectionAndInfosUntilTheBye", "uac_renegotiates_echo.xml"},
                      Caller{"AMergeIsAcceptedAndTheMergedLegEndedByTheEcho", "uac_merges_echo.xml"}),
    [](const ::testing::TestParamInfo<Caller>& i) { return std::string(i.param.name); });

}  // namespace
