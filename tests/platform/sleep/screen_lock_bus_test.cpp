// The screen saver's ActiveChanged on a private session bus (the test runs under
// dbus-run-session): gdbus emit raises the signal as the screen saver would.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QProcess>

#include "platform/sleep/screen_lock_notifier.h"
#include "../wait_until.h"

namespace {

using namespace std::chrono_literals;
using desktop_sleep::ScreenLockNotifier;

// Runs gdbus to its end and returns true only on exit code 0. gdbus takes the signal as interface
// and member joined by a dot, so org.gnome.ScreenSaver becomes
// org.gnome.ScreenSaver.ActiveChanged.
bool emitActive(const char* path, const char* interface, bool active) {
  return QProcess::execute(QStringLiteral("gdbus"),
                           {QStringLiteral("emit"), QStringLiteral("--session"), QStringLiteral("--object-path"),
                            QString::fromLatin1(path), QStringLiteral("--signal"),
                            QString::fromLatin1(interface) + QStringLiteral(".ActiveChanged"),
                            active ? QStringLiteral("true") : QStringLiteral("false")}) == 0;
}

TEST(ScreenLock, EachLockAndUnlockIsReportedOnce) {
  auto bus = QDBusConnection::sessionBus();
  ASSERT_TRUE(bus.isConnected()) << "run under dbus-run-session";
  // gdbus sends from a connection of its own that does not own the screen saver's name, so the
  // sender check has to be off here.
  ScreenLockNotifier notifier(bus, /*anySender=*/true);
  ASSERT_TRUE(notifier.isListening());
  std::vector<bool> seen;
  QObject::connect(&notifier, &ScreenLockNotifier::lockChanged, [&](bool locked) { seen.push_back(locked); });

  ASSERT_TRUE(emitActive("/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", true));
  ASSERT_TRUE(kqtest::waitUntil([&] { return seen.size() == 1; }, 5s));
  // The freedesktop interface repeating the same change is no new change.
  ASSERT_TRUE(emitActive("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", true));
  // The repeated lock before this is not waited for, since it should yield nothing. The signals
  // true, true, false must give just true, false. The unlock comes by another path and interface
  // than the first lock, so the notifier has to keep one lock state for all of them.
  ASSERT_TRUE(emitActive("/ScreenSaver", "org.freedesktop.ScreenSaver", false));
  ASSERT_TRUE(kqtest::waitUntil([&] { return seen.size() == 2; }, 5s));
  // Waits the full 300 ms, so that a late duplicate would still show up in the comparison.
  kqtest::waitUntil([] { return false; }, 300ms);
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST(ScreenLock, OnlyTheScreenSaversOwnerIsHeard) {
  auto bus = QDBusConnection::sessionBus();
  ASSERT_TRUE(bus.isConnected());
  ScreenLockNotifier notifier(bus);
  // Listening is reported as working although this test registers no screen saver on the bus.
  ASSERT_TRUE(notifier.isListening());
  std::vector<bool> seen;
  QObject::connect(&notifier, &ScreenLockNotifier::lockChanged, [&](bool locked) { seen.push_back(locked); });
  ASSERT_TRUE(emitActive("/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", true));  // a stranger
  // Gives the stranger's signal half a second to arrive. An immediate check would pass even if the
  // signal were accepted.
  kqtest::waitUntil([] { return false; }, 500ms);
  EXPECT_TRUE(seen.empty());
}

}  // namespace
