// The test Kamailio leaves nothing running, however its test ends: stopped by the test, or
// with the test process killed. Its processes are frozen first, as a worker in effect is
// when Kamailio's own stop misses it (one still being forked when the SIGTERM came): its
// main process then waits for that worker, and a stop that gives up on the main process
// left the rest running for good.
#include "../event_wait.h"
#include "child_process.h"
#include "kamailio_fixture.h"
#include "process_tree.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <vector>

namespace {

using kqtest::KamailioPeer;
using kqtest::processTree;
using kqtest::waitUntil;

// Everything the peer's group leader started, frozen; none of it can act on a signal but
// SIGKILL. Left frozen: the peer's end must take it all the same.
std::vector<qint64> freezeBelow(qint64 leader) {
  std::vector<qint64> below = processTree(leader);
  below.erase(below.begin());
  for (qint64 pid : below) ::kill(pid_t(pid), SIGSTOP);
  return below;
}

std::vector<qint64> stillRunning(const std::vector<qint64>& pids) {
  std::vector<qint64> out;
  for (qint64 pid : pids)
    if (kqtest::running(pid)) out.push_back(pid);
  return out;
}

std::string listed(const std::vector<qint64>& pids) {
  std::string out;
  for (qint64 pid : pids) out += std::to_string(pid) + ' ';
  return out;
}

TEST(KamailioPeerEnd, AStopEndsEveryProcessEvenWhenKamailioCannotEndItsWorkers) {
  KamailioPeer peer;
  QString error;
  ASSERT_TRUE(peer.start(&error)) << error.toStdString();
  const std::vector<qint64> frozen = freezeBelow(peer.pid());
  ASSERT_GT(frozen.size(), 1u) << "Kamailio's workers were not found";
  peer.stop();
  EXPECT_TRUE(waitUntil([&] { return stillRunning(frozen).empty(); }, 3000)) << listed(stillRunning(frozen));
  for (qint64 pid : stillRunning(frozen)) ::kill(pid_t(pid), SIGKILL);
}

// Run by the case below as a process of its own: starts a peer, says where its group
// leader is, and waits to be killed.
TEST(KamailioPeerEnd, DISABLED_HoldsAPeerUntilKilled) {
  KamailioPeer peer;
  QString error;
  ASSERT_TRUE(peer.start(&error)) << error.toStdString();
  std::printf("leader %lld\n", static_cast<long long>(peer.pid()));
  std::fflush(stdout);
  waitUntil([] { return false; }, 120000);
}

TEST(KamailioPeerEnd, TheDeathOfTheTestProcessEndsEveryProcessEvenWhenKamailioCannotEndItsWorkers) {
  QProcess holder;
  kqtest::endWithTestProcess(holder, SIGKILL);
  holder.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--gtest_filter=KamailioPeerEnd.DISABLED_HoldsAPeerUntilKilled"),
                QStringLiteral("--gtest_also_run_disabled_tests")});
  qint64 leader = 0;
  QByteArray said;
  ASSERT_TRUE(waitUntil([&] {
    said += holder.readAllStandardOutput();
    for (const QByteArray& line : said.split('\n'))
      if (line.startsWith("leader ")) leader = line.mid(7).toLongLong();
    return leader > 0 || holder.state() == QProcess::NotRunning;
  }, 60000));
  ASSERT_GT(leader, 0) << said.toStdString() << holder.readAllStandardError().toStdString();
  const std::vector<qint64> frozen = freezeBelow(leader);
  ASSERT_GT(frozen.size(), 1u) << "Kamailio's workers were not found";
  holder.kill();
  holder.waitForFinished(5000);
  // The group's stop gives Kamailio 5 s before it kills what is left.
  EXPECT_TRUE(waitUntil([&] { return stillRunning(frozen).empty(); }, 10000)) << listed(stillRunning(frozen));
  for (qint64 pid : stillRunning(frozen)) ::kill(pid_t(pid), SIGKILL);
}

}  // namespace
