// The route watcher and the manager in a network namespace of their own: a veth
// pair carries the default route, and `ip link` takes it down and up again.
#include <gtest/gtest.h>
#include <sched.h>

#include <QProcess>

#include "platform/connectivity/connection_manager.h"
#include "platform/connectivity/netlink_route_watcher.h"
#include "platform/network_probe/network_util.h"
#include "../wait_until.h"

namespace {

using namespace std::chrono_literals;
using connectivity::ConnectionManager;
using connectivity::NetlinkRouteWatcher;

bool ip(const QString& args) {
  return QProcess::execute(QStringLiteral("ip"), args.split(u' ')) == 0;
}

class NetnsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test runs in a process of its own, so the namespace goes with it.
    if (::unshare(CLONE_NEWNET) != 0) GTEST_SKIP() << "no CAP_NET_ADMIN for a network namespace";
    ASSERT_TRUE(ip("link set lo up"));
    ASSERT_FALSE(NetlinkRouteWatcher::hasDefaultRoute());
    ASSERT_TRUE(ip("link add kqv0 type veth peer name kqv1"));
    ASSERT_TRUE(ip("addr add 10.77.0.1/24 dev kqv0"));
    ASSERT_TRUE(ip("link set kqv1 up"));
    up();
  }
  void up() {
    ASSERT_TRUE(ip("link set kqv0 up"));
    ASSERT_TRUE(ip("route add default via 10.77.0.2 dev kqv0"));
  }
};

TEST_F(NetnsTest, WatcherReportsNoneWithoutADefaultRoute) {
  EXPECT_TRUE(NetlinkRouteWatcher::hasDefaultRoute());
  NetlinkRouteWatcher watcher;
  EXPECT_EQ(watcher.current(), QStringList{"other"});
  QStringList last;
  QObject::connect(&watcher, &NetlinkRouteWatcher::changed, [&](const QStringList& k) { last = k; });
  watcher.start();

  ASSERT_TRUE(ip("link set kqv0 down"));
  EXPECT_TRUE(kqtest::waitUntil([&] { return last == QStringList{"none"}; }, 5s));
  EXPECT_EQ(watcher.current(), QStringList{"none"});

  up();
  EXPECT_TRUE(kqtest::waitUntil([&] { return last == QStringList{"other"}; }, 5s));
}

TEST_F(NetnsTest, ManagerGoesOfflineOnLinkDownAndBackAfterTheProbe) {
  network::NetworkUtil::setResolver(nullptr);
  ConnectionManager manager(std::make_unique<NetlinkRouteWatcher>(), nullptr);
  manager.setProbeHost(QStringLiteral("localhost"));
  std::vector<bool> seen;
  QObject::connect(&manager, &ConnectionManager::statusChanged, [&](bool v) { seen.push_back(v); });
  // Subscribed after 3 s; the probe of the first read has succeeded by then.
  kqtest::waitUntil([] { return false; }, 3500ms);
  EXPECT_TRUE(seen.empty());

  ASSERT_TRUE(ip("link set kqv0 down"));
  ASSERT_TRUE(kqtest::waitUntil([&] { return !seen.empty(); }, 5s));
  EXPECT_EQ(seen, std::vector<bool>{false});
  EXPECT_FALSE(manager.isConnected());

  up();
  ASSERT_TRUE(kqtest::waitUntil([&] { return seen.size() == 2; }, 10s));
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
}

}  // namespace
