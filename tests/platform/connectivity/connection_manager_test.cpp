/*
 * Runs the connection manager on virtual time with a scripted network source, a resolver that
 * holds its look-ups and a sleep state set by hand, so a test decides the exact order of events.
 * Nothing timed happens until the clock is advanced, and a look-up ends only when the test answers
 * it. The timings checked are a one-second wait after the last network change, probe ticks every
 * two seconds after that, and a subscription three seconds after the start. Status changes are
 * recorded from both the signal and the reporter.
 */
#include "platform/connectivity/connection_manager.h"

#include <gtest/gtest.h>

#include "core/time/virtual_clock.h"
#include "platform/network_probe/network_util.h"

namespace {

using namespace std::chrono_literals;
using connectivity::ConnectionManager;
using core::lifecycle::DesktopLifecycleState;

class ScriptedSource : public connectivity::NetworkChangeSource {
 public:
  QStringList current() override { return now; }
  void start() override { started = true; }
  QString backendName() const override { return QStringLiteral("scripted"); }
  // Updates what current() returns before emitting, so both ways of reading the network agree.
  // Before the manager subscribes the signal goes unheard, but the new value stays.
  void change(const QStringList& kinds) {
    now = kinds;
    Q_EMIT changed(kinds);
  }
  QStringList now{QStringLiteral("wifi")};
  bool started = false;
};

// Keeps the callbacks so that a test can answer look-ups late or out of order. Answered entries
// are not removed, so index i stays the same look-up until the lists are cleared.
class HeldResolver : public network::NameResolver {
 public:
  void lookup(const QString& host, std::function<void(bool)> done) override {
    hosts.append(host);
    pending.push_back(std::move(done));
  }
  QStringList hosts;
  std::vector<std::function<void(bool)>> pending;
};

// Drops its listeners, so a change of state raises no event and is seen only by a caller of
// currentDesktopState().
class FixedSleep : public core::lifecycle::SleepStateSource {
 public:
  DesktopLifecycleState currentDesktopState() const override { return state; }
  ListenerId addEventListener(Listener) override { return 0; }
  void removeEventListener(ListenerId) override {}
  DesktopLifecycleState state = DesktopLifecycleState::active;
};

class ConnectionManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { network::NetworkUtil::setResolver(resolver); }
  void TearDown() override { network::NetworkUtil::setResolver(nullptr); }

  // Builds the manager over a source that starts with `kinds`, and lets the first
  // read settle and the subscription start.
  void make(const QStringList& kinds) {
    auto s = std::make_unique<ScriptedSource>();
    s->now = kinds;
    // The manager takes ownership in the next line, so this plain pointer is valid only as long as
    // the manager lives.
    source = s.get();
    manager = std::make_unique<ConnectionManager>(std::move(s), &sleep);
    manager->setProbeHost(QStringLiteral("probe.test"));
    QObject::connect(manager.get(), &ConnectionManager::statusChanged, [this](bool v) { stream.push_back(v); });
    manager->setReporter([this](bool v) { reported.push_back(v); });
  }
  // Lets the first read's probe succeed at 3 s, when the subscription starts too.
  void settleStart() {
    // The first read is processed at 1 s and its probe looks up 2 s later, which makes 3 s.
    // Success ends the probe without a report, as the manager already counts as connected.
    // Clearing the lists makes the next look-up index 0 again.
    clock.advance(3s);
    answer(0, true);
    resolver->hosts.clear();
    resolver->pending.clear();
  }
  void answer(std::size_t i, bool ok) {
    resolver->pending.at(i)(ok);
    clock.flush();
  }

  // Members are destroyed in reverse order, so the clock, the resolver and the sleep state all
  // outlive the manager that uses them.
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped{clock};
  std::shared_ptr<HeldResolver> resolver = std::make_shared<HeldResolver>();
  FixedSleep sleep;
  ScriptedSource* source = nullptr;
  std::unique_ptr<ConnectionManager> manager;
  std::vector<bool> stream;
  std::vector<bool> reported;
};

TEST_F(ConnectionManagerTest, StartsConnectedAndSubscribesThreeSecondsLater) {
  make({QStringLiteral("wifi")});
  EXPECT_TRUE(manager->isConnected());
  source->change({QStringLiteral("none")});  // not yet subscribed
  clock.advance(2999ms);
  EXPECT_FALSE(source->started);
  EXPECT_TRUE(stream.empty());
  clock.advance(1ms);
  EXPECT_TRUE(source->started);
  source->change({QStringLiteral("none")});
  clock.advance(1s);
  EXPECT_EQ(stream, std::vector<bool>{false});
  EXPECT_EQ(reported, std::vector<bool>{false});
  EXPECT_FALSE(manager->isConnected());
}

TEST_F(ConnectionManagerTest, ABurstIsProcessedOnceASecondAfterItsLast) {
  make({QStringLiteral("wifi")});
  settleStart();
  source->change({QStringLiteral("wifi")});
  clock.advance(400ms);
  source->change({QStringLiteral("ethernet")});
  clock.advance(400ms);
  source->change({QStringLiteral("none")});
  // The changes came at 0, 400 and 800 ms, and each restarts the wait, so the burst is due at 1800
  // ms and not at 1000.
  clock.advance(999ms);
  EXPECT_TRUE(stream.empty());
  clock.advance(1ms);
  EXPECT_EQ(stream, std::vector<bool>{false});
  // The earlier notifications of the burst never started a probe.
  clock.advance(10s);
  EXPECT_TRUE(resolver->hosts.isEmpty());
}

TEST_F(ConnectionManagerTest, NoneWhileAsleepChangesNothingAwakeReportsAtOnce) {
  make({QStringLiteral("wifi")});
  settleStart();
  sleep.state = DesktopLifecycleState::sleep;
  source->change({QStringLiteral("none")});
  clock.advance(5s);
  EXPECT_TRUE(stream.empty());
  EXPECT_TRUE(manager->isConnected());

  sleep.state = DesktopLifecycleState::active;
  source->change({QStringLiteral("none")});
  clock.advance(1s);
  EXPECT_EQ(stream, std::vector<bool>{false});
  clock.advance(10s);
  EXPECT_TRUE(resolver->hosts.isEmpty()) << "no probe for a none";
}

TEST_F(ConnectionManagerTest, ProbeReportsFirstFailureOnceThenTheFirstSuccessAndStops) {
  make({QStringLiteral("wifi")});
  clock.advance(1s);  // first read processed: probe started
  EXPECT_TRUE(resolver->hosts.isEmpty());
  clock.advance(2s);  // first tick 2 s after the start
  ASSERT_EQ(resolver->hosts, QStringList{"probe.test"});
  answer(0, false);
  EXPECT_EQ(stream, std::vector<bool>{false});
  clock.advance(2s);
  answer(1, false);
  EXPECT_EQ(stream, std::vector<bool>{false}) << "later failures report nothing";
  clock.advance(2s);
  // The look-ups came at 3, 5 and 7 s. Only the first failure and this success differ from the
  // status before them, so two reports are expected from three answers.
  answer(2, true);
  EXPECT_EQ(stream, (std::vector<bool>{false, true}));
  EXPECT_EQ(reported, (std::vector<bool>{false, true}));
  clock.advance(20s);
  EXPECT_EQ(resolver->hosts.size(), 3) << "the probe stops on success";
}

TEST_F(ConnectionManagerTest, ALateFalseFromAnEarlierTickIsDropped) {
  make({QStringLiteral("wifi")});
  clock.advance(1s);
  clock.advance(2s);  // look-up 1, held
  // A tick does not wait for the look-up before it, so two are now open: index 0 from 3 s and
  // index 1 from 5 s.
  clock.advance(2s);  // look-up 2
  ASSERT_EQ(resolver->pending.size(), 2u);
  // The newer look-up fails first, so the later true is a change.
  answer(1, false);
  EXPECT_EQ(stream, std::vector<bool>{false});
  clock.advance(2s);  // look-up 3
  answer(2, true);
  EXPECT_EQ(stream, (std::vector<bool>{false, true}));
  // A newer look-up has already succeeded. Taking this old answer would add a second false to the
  // stream and leave the manager disconnected.
  answer(0, false);  // the oldest answers last
  EXPECT_TRUE(manager->isConnected());
  EXPECT_EQ(stream, (std::vector<bool>{false, true}));
}

// At shutdown: a change pending in its debounce, a probe under way with a look-up in
// flight, and later changes of the network all come to nothing.
TEST_F(ConnectionManagerTest, StoppedItNeitherProcessesProbesNorReports) {
  make({QStringLiteral("wifi")});
  settleStart();
  source->change({QStringLiteral("none")});
  clock.advance(1s);
  ASSERT_EQ(stream, std::vector<bool>{false});
  source->change({QStringLiteral("wifi")});
  clock.advance(1s + 2s);  // processed: the probe's first look-up is held
  ASSERT_EQ(resolver->pending.size(), 1u);
  source->change({QStringLiteral("none")});  // pending in the debounce
  manager->stop();
  // This success would be a change from false to true, so a report would show up in the stream if
  // the stop had not cut off the open look-up.
  answer(0, true);
  source->change({QStringLiteral("ethernet")});
  manager->checkConnection();
  clock.advance(30s);
  EXPECT_EQ(stream, std::vector<bool>{false});
  EXPECT_EQ(reported, std::vector<bool>{false});
  EXPECT_EQ(resolver->pending.size(), 1u) << "no look-up after the stop";
}

TEST_F(ConnectionManagerTest, CheckConnectionReadsTheSourceAgain) {
  make({QStringLiteral("none")});
  clock.advance(1s);
  EXPECT_EQ(stream, std::vector<bool>{false});
  // Set directly and not through change(), so no signal is sent and only checkConnection() can
  // bring the new value in.
  source->now = {QStringLiteral("ethernet")};
  manager->checkConnection();
  clock.advance(1s + 2s);
  ASSERT_EQ(resolver->pending.size(), 1u);
  answer(0, true);
  EXPECT_EQ(stream, (std::vector<bool>{false, true}));
}

}  // namespace
