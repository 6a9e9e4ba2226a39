// logind's PrepareForSleep on a private session bus (the test runs under
// dbus-run-session): gdbus emit raises the signal as logind would.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>

#include "platform/sleep/desktop_app_lifecycle_tracker.h"
#include "../wait_until.h"

namespace {

using namespace std::chrono_literals;
using core::lifecycle::DesktopLifecycleState;
using desktop_sleep::DesktopAppLifecycleTracker;
using desktop_sleep::LogindSleepNotifier;

// Runs gdbus to its end and returns true only if it exits with 0. The signal leaves from gdbus's
// own connection, which does not own logind's name, so a notifier that checks the sender must not
// hear it.
bool gdbusEmit(bool start) {
  return QProcess::execute(QStringLiteral("gdbus"),
                           {QStringLiteral("emit"), QStringLiteral("--session"), QStringLiteral("--object-path"),
                            QStringLiteral("/org/freedesktop/login1"), QStringLiteral("--signal"),
                            QStringLiteral("org.freedesktop.login1.Manager.PrepareForSleep"),
                            start ? QStringLiteral("true") : QStringLiteral("false")}) == 0;
}

TEST(LogindSleep, EachPrepareForSleepNotifiesOnce) {
  auto bus = QDBusConnection::sessionBus();
  ASSERT_TRUE(bus.isConnected()) << "run under dbus-run-session";
  // With this second argument the notifier also hears senders that do not own logind's name, which
  // gdbusEmit needs. The next test leaves the argument out, and the same signal goes unheard.
  auto notifier = std::make_unique<LogindSleepNotifier>(bus, QString());
  ASSERT_TRUE(notifier->isListening());
  DesktopAppLifecycleTracker tracker(std::move(notifier));
  std::vector<DesktopLifecycleState> seen;
  tracker.addEventListener([&](DesktopLifecycleState s) { seen.push_back(s); });

  ASSERT_TRUE(gdbusEmit(true));
  // Waiting for the first notification before sending the wake-up lets the sleep state be checked
  // in between.
  ASSERT_TRUE(kqtest::waitUntil([&] { return seen.size() == 1; }, 5s));
  EXPECT_EQ(tracker.currentDesktopState(), DesktopLifecycleState::sleep);
  ASSERT_TRUE(gdbusEmit(false));
  ASSERT_TRUE(kqtest::waitUntil([&] { return seen.size() == 2; }, 5s));
  // The condition never holds, so this waits the full 300 ms. A second notification for the same
  // signal would land in that time and make the list below longer than two.
  kqtest::waitUntil([] { return false; }, 300ms);
  EXPECT_EQ(seen, (std::vector<DesktopLifecycleState>{DesktopLifecycleState::sleep, DesktopLifecycleState::active}));
}

TEST(LogindSleep, OnlyTheOwnerOfLogindsNameIsHeard) {
  auto bus = QDBusConnection::sessionBus();
  ASSERT_TRUE(bus.isConnected());
  // A second connection stands in for logind: it owns the name and raises the signal.
  auto logind = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("kq-logind"));
  // The name is taken before the notifier is built, so this covers an owner that is already there,
  // not one that appears later.
  ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));

  // Without the second argument the notifier listens only to the owner of logind's name.
  DesktopAppLifecycleTracker tracker(std::make_unique<LogindSleepNotifier>(bus));
  std::vector<DesktopLifecycleState> seen;
  tracker.addEventListener([&](DesktopLifecycleState s) { seen.push_back(s); });

  ASSERT_TRUE(gdbusEmit(true));  // a stranger
  // Silence can only be shown by waiting: the half second gives the stranger's signal time to
  // arrive before the list is checked.
  kqtest::waitUntil([] { return false; }, 500ms);
  EXPECT_TRUE(seen.empty());

  auto msg = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                        QStringLiteral("org.freedesktop.login1.Manager"),
                                        QStringLiteral("PrepareForSleep"));
  // The signal's one boolean is true when the system is about to sleep and false after it wakes,
  // so true must arrive as the sleep state.
  msg << true;
  // Path, interface and member are the same as in gdbusEmit. Only the sending connection differs,
  // so the sender alone decides whether the signal is heard.
  ASSERT_TRUE(logind.send(msg));
  ASSERT_TRUE(kqtest::waitUntil([&] { return seen.size() == 1; }, 5s));
  EXPECT_EQ(seen.front(), DesktopLifecycleState::sleep);
  // The name and the named connection are given up, so that a later test in this process does not
  // find a logind on the bus.
  logind.unregisterService(QStringLiteral("org.freedesktop.login1"));
  QDBusConnection::disconnectFromBus(QStringLiteral("kq-logind"));
}

}  // namespace
