/*
 * Checks how the network probe turns a name lookup into online or offline. The resolver and the
 * probe host are settings of the whole process, so the fixture installs its own and puts the
 * defaults back after each test. Its resolver holds the lookups and a virtual clock moves time, so
 * the time limit is tested to the millisecond without real waiting.
 */
#include "platform/network_probe/network_util.h"

#include <gtest/gtest.h>

#include "core/time/virtual_clock.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;
using network::NetworkUtil;

// A null resolver selects the system's own. The name localhost needs no outside network, and an
// empty host counts as offline.
TEST(NetworkUtil, SystemResolverAnswers) {
  NetworkUtil::setResolver(nullptr);
  EXPECT_TRUE(kqtest::run(NetworkUtil::hasNetwork(QStringLiteral("localhost"))));
  EXPECT_FALSE(kqtest::run(NetworkUtil::hasNetwork(QString())));
}

// A resolver that keeps every request until the test answers it.
class HeldResolver : public network::NameResolver {
 public:
  void lookup(const QString& host, std::function<void(bool)> done) override {
    hosts.append(host);
    pending.push_back(std::move(done));
  }
  QStringList hosts;
  // Callbacks stay here after the probe has given up, which lets a test deliver an answer too
  // late.
  std::vector<std::function<void(bool)>> pending;
};

class NetworkUtilTimeout : public ::testing::Test {
 protected:
  void SetUp() override { NetworkUtil::setResolver(resolver); }
  void TearDown() override {
    NetworkUtil::setResolver(nullptr);
    NetworkUtil::setProbeHost({});
  }

  // Starts a probe; the result lands in `result` once the probe settles.
  QCoro::Task<void> start() {
    return kqtest::detail::settle(NetworkUtil::hasNetwork(), &result, &error, &done);
  }

  std::shared_ptr<HeldResolver> resolver = std::make_shared<HeldResolver>();
  core::time::VirtualClock clock;
  // Declared after `clock`, so it is destroyed first and never refers to a clock that is gone.
  core::time::ScopedClock scoped{clock};
  std::optional<bool> result;
  std::exception_ptr error;
  bool done = false;
};

TEST_F(NetworkUtilTimeout, NoAnswerWithinThreeSecondsIsOffline) {
  NetworkUtil::setProbeHost(QStringLiteral("probe.example"));
  auto probe = start();
  EXPECT_EQ(resolver->hosts, QStringList{"probe.example"});
  // The limit lies exactly at 3000 ms: at 2999 the probe is still open, and one more millisecond
  // settles it.
  clock.advance(2999ms);
  EXPECT_FALSE(done);
  clock.advance(1ms);
  ASSERT_TRUE(done);
  EXPECT_EQ(result, false);
  // The late answer changes nothing.
  resolver->pending.front()(true);
  // Runs whatever the late answer may have set in motion, so that the check below does not simply
  // come too early.
  clock.flush();
  EXPECT_EQ(result, false);
}

TEST_F(NetworkUtilTimeout, AnAnswerInTimeDecides) {
  for (bool answer : {true, false}) {
    done = false;
    result.reset();
    auto probe = start();
    clock.advance(2500ms);
    // The list grows with each round, so the current probe's callback is the last one.
    resolver->pending.back()(answer);
    clock.flush();
    ASSERT_TRUE(done);
    EXPECT_EQ(result, answer);
    // An answer in time must also cancel the timeout, or its timer would remain behind.
    EXPECT_EQ(clock.pendingTimers(), 0);
  }
}

TEST_F(NetworkUtilTimeout, AResolverThatThrowsMeansOffline) {
  class Throwing : public network::NameResolver {
    void lookup(const QString&, std::function<void(bool)>) override { throw std::runtime_error("resolver broke"); }
  };
  NetworkUtil::setResolver(std::make_shared<Throwing>());
  auto probe = start();
  clock.flush();
  ASSERT_TRUE(done);
  EXPECT_EQ(result, false);
  // The exception stays inside the probe: its caller gets false, not an error.
  EXPECT_FALSE(error);
}

}  // namespace
