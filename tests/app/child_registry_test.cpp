/*
 * Checks which leftover helper processes a registry ends and how a guarded sequence of start steps
 * fails. Real sleep processes stand for a recorded child, an unrecorded one and a record whose
 * start time no longer fits its process id, and a single cleanup call must tell them apart. The
 * sequence case breaks each step in turn and reads back which steps ran and what was reported.
 */
#include "app/child_registry.h"
#include "app/entry.h"
#include "core/json.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

namespace {
// The state is tested first because processId() is 0 for a process that is not running, and
// kill(0, 0) would probe the test's own process group and succeed.
bool alive(QProcess& p) { return p.state() == QProcess::Running && ::kill(static_cast<pid_t>(p.processId()), 0) == 0; }
}  // namespace

TEST(ChildRegistry, EndsOnlyMatchingRecordedChildren) {
  QTemporaryDir dir;
  app::ChildRegistry reg(dir.filePath(QStringLiteral("children.json")));
  // A recorded helper of "an earlier run".
  QObject owner;
  QProcess* recorded = reg.start(QStringLiteral("sleep"), {QStringLiteral("30")}, &owner);
  ASSERT_TRUE(recorded->waitForStarted());
  EXPECT_EQ(QFile::permissions(reg.filePath()) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
            QFileDevice::Permissions());
  // A process named like a helper that we never recorded.
  QProcess stranger;
  stranger.start(QStringLiteral("sleep"), {QStringLiteral("30")});
  ASSERT_TRUE(stranger.waitForStarted());
  // A record whose id is now someone else's (another start time): a reused id.
  QProcess reused;
  reused.start(QStringLiteral("sleep"), {QStringLiteral("30")});
  ASSERT_TRUE(reused.waitForStarted());
  ASSERT_TRUE(reg.record(reused.processId()));
  auto records = reg.records();
  ASSERT_EQ(records.size(), 2);
  // One tick is enough: the id still belongs to a live process, but the recorded start no longer
  // matches it.
  for (auto& r : records)
    if (r.pid == reused.processId()) r.startTicks += 1;
  {
    // Rewrite the file as an earlier run would have left it.
    QFile f(reg.filePath());
    // The inner scope closes the file, so its content is flushed before the cleanup reads it.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    Json j = Json::array();
    for (const auto& r : records)
      j.push_back(Json{{"pid", r.pid}, {"start", r.startTicks}, {"exe", r.executable.toStdString()}});
    f.write(QByteArray::fromStdString(j.dump()));
  }
  const auto ended = reg.endLeftovers(2000);
  ASSERT_EQ(ended.size(), 1);
  EXPECT_EQ(ended[0].pid, recorded->processId());
  EXPECT_TRUE(recorded->waitForFinished(3000));
  EXPECT_TRUE(alive(stranger));
  EXPECT_TRUE(alive(reused));
  // The mismatched record is dropped too, although its process is left running.
  EXPECT_TRUE(reg.records().isEmpty());
  for (QProcess* p : {&stranger, &reused}) {
    ::kill(static_cast<pid_t>(p->processId()), SIGTERM);
    p->waitForFinished(3000);
  }
}

TEST(EntrySequence, AFailingStepStopsTheLaterOnes) {
  // Steps are numbered 0 to 5, so failAt 6 is the pass where nothing throws. With failAt 2, steps
  // 0, 1 and 2 run, giving a size of 3 and "step2 FAILED → broken".
  for (int failAt = 0; failAt <= 6; ++failAt) {
    std::vector<int> ran;
    std::vector<app::EntryStep> steps;
    for (int i = 0; i < 6; ++i) {
      steps.push_back({QStringLiteral("step%1").arg(i), [i, failAt, &ran]() -> QCoro::Task<> {
                         ran.push_back(i);
                         if (i == failAt) throw std::runtime_error("broken");
                         // This makes the lambda a coroutine, so the exception travels in its task
                         // and surfaces where that task is awaited.
                         co_return;
                       }});
    }
    QString failure;
    auto run = [&]() -> QCoro::Task<> { failure = co_await app::runGuarded(std::move(steps)); };
    auto t = run();
    if (failAt < 6) {
      EXPECT_EQ(static_cast<int>(ran.size()), failAt + 1);
      EXPECT_EQ(failure, QStringLiteral("step%1 FAILED → broken").arg(failAt));
    } else {
      EXPECT_EQ(ran.size(), 6u);
      EXPECT_TRUE(failure.isEmpty());
    }
  }
}
