// The SETTINGS hub: its rows, what a tap reports and opens, and the request-logging
// shortcut seen application-wide while the hub lives (and not after). Screenshots of
// the hub with four and five rows go to build/screenshots/settings/.
#include "features/menu/settings/presentation/pages/settings_screen.h"

#include <gtest/gtest.h>

#include "page_screenshot.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QTest>
#include <QWindow>

#include "components/app_fonts.h"
#include "features/home/presentation/widgets/kestrelio_drawer.h"
#include "features/logging/presentation/bloc/logging_bloc.h"
#include "memory_preferences.h"
#include "services/client/request_logging.h"

namespace settings_hub {
namespace {

// Drives a SettingsScreen through mouse and key events and checks what comes out: the rows listed,
// the calls made through its ports and the logging preference written. The fixture supplies
// recording ports and an in-memory preference store. Each test builds a LoggingBloc over that
// store and then a hub over the bloc, in that order. The store belongs to the fixture, so a second
// bloc in the same test starts from what the first one wrote.
void save(QWidget* w, const QString& name) { kqtest::savePageScreenshot(w, QStringLiteral("settings"), name); }

const QStringList kFour = {"CALL SUMMARY", "CALL SETTINGS", "AUDIO SETTINGS", "EMERGENCY INFORMATION"};
// Tests compare whole lists, so the order counts as well as the names: the developer row must come
// last.
const QStringList kFive = kFour + QStringList{"DEVELOPER OPTIONS"};

class SettingsScreenTest : public ::testing::Test {
 protected:
  // The scope starts with logging off because RequestLogging is shared by the whole process, and
  // the tests count on a known starting state.
  SettingsScreenTest() : scope_(false, services::LoggingLevel::none) {
    AppFonts::load();
    // Both ports append to the same list, which is what lets a test see that the event came before
    // the navigation.
    ports.track = [this](const QString& e) { calls << QStringLiteral("track ") + e; };
    ports.push = [this](const QString& l) { calls << QStringLiteral("push ") + l; };
  }
  // The lambdas hold the fixture by pointer and share its one store, so a bloc made here must not
  // outlive the test. Opening a window just reports success, and the method handler is dropped.
  logging::LoggingPorts loggingPorts() {
    logging::LoggingPorts p;
    p.readPreference = [this](const QString& k) { return prefs.getString(k); };
    p.writePreference = [this](const QString& k, const QString& v) { return prefs.setString(k, v); };
    p.openWindow = [](const Json&) { return true; };
    p.installMethodHandler = [](logging::WindowMethodHandler) {};
    return p;
  }
  // The page gets the bloc as a raw pointer. Callers declare the bloc before the page, so that the
  // page, destroyed in reverse order, goes first.
  std::unique_ptr<SettingsScreen> hub(logging::LoggingBloc* bloc) {
    auto p = std::make_unique<SettingsScreen>(bloc, ports);
    p->resize(400, 700);
    p->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(p.get()));
    QApplication::processEvents();
    return p;
  }
  // A key-down (or, with repeat, a held key's further key-down) as the window system gives it.
  static void keyDown(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods, bool repeat = false) {
    // The event is sent to the QWindow rather than to a widget, so Qt passes it on as it would a
    // real key. The widget must have been shown first, or there is no window handle to send to.
    QKeyEvent e(QEvent::KeyPress, key, mods, QString(), repeat);
    QCoreApplication::sendEvent(w->window()->windowHandle(), &e);
    QApplication::processEvents();
  }
  static void keyUp(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods) {
    QKeyEvent e(QEvent::KeyRelease, key, mods);
    QCoreApplication::sendEvent(w->window()->windowHandle(), &e);
    QApplication::processEvents();
  }

  services::ScopedRequestLogging scope_;
  kqtest::MemoryPreferences prefs;
  SettingsScreenPorts ports;
  QStringList calls;
};

TEST_F(SettingsScreenTest, EachRowReportsItsEventThenPushesItsRoute) {
  // The stored switch has to be in place before the bloc is built; it brings up the fifth row
  // without using the shortcut.
  prefs.setString(QStringLiteral("logging_settings"), QStringLiteral(R"({"isEnabled":true,"loggingLevel":"ERROR"})"));
  logging::LoggingBloc bloc(loggingPorts());
  auto p = hub(&bloc);
  ASSERT_EQ(p->shownEntries(), kFive);
  // Entry i belongs to kFive[i], so the two lists must keep the same order. The event names are
  // compared exactly, with their uneven spelling.
  const std::vector<std::pair<const char*, const char*>> expected = {
      {"clickOnCallSummarySettings", "/settings/call-summary"},
      {"Click OnCallSettings", "/settings/call-settings"},
      {"Audio Settings", "/settings/audio-settings"},
      {"Click OnEmergencyInformation", "/settings/emergency-information"},
      {"click_on_debugging_settings", "/settings/developer-options"},
  };
  for (int i = 0; i < kFive.size(); ++i) {
    // Clearing first means the exact comparison below covers this click alone, so a doubled report
    // or push would fail.
    calls.clear();
    DrawerMenuItem* row = p->row(kFive[i]);
    ASSERT_NE(row, nullptr) << kFive[i].toStdString();
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("track ") + expected[i].first,
                                  QStringLiteral("push ") + expected[i].second}))
        << kFive[i].toStdString();
  }
}

TEST_F(SettingsScreenTest, CtrlDShowsAndHidesTheDeveloperRowAndTheSwitchSurvivesARestart) {
  {
    // The inner scope destroys the first page and bloc before the second pair is made, leaving the
    // preferences as the only thing carried over.
    logging::LoggingBloc bloc(loggingPorts());
    auto p = hub(&bloc);
    EXPECT_EQ(p->shownEntries(), kFour);
    save(p.get(), QStringLiteral("settings_hub_four"));
    keyDown(p.get(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(bloc.isEnabled());
    EXPECT_TRUE(services::RequestLogging::enabled());
    EXPECT_EQ(p->shownEntries(), kFive);
    // Switching on from an empty store also writes a level, ERROR. The text is compared exactly,
    // so key order and spacing matter.
    EXPECT_EQ(prefs.getString(QStringLiteral("logging_settings")),
              std::optional<QString>(QStringLiteral(R"({"isEnabled":true,"loggingLevel":"ERROR"})")));
    save(p.get(), QStringLiteral("settings_hub_five"));
    // Meta works as Control does, and an added Shift does not block the shortcut. The rows go
    // four, five, four, five, so the switch is on when the restart reads it.
    keyDown(p.get(), Qt::Key_D, Qt::MetaModifier);
    EXPECT_EQ(p->shownEntries(), kFour);
    keyDown(p.get(), Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(p->shownEntries(), kFive);
  }
  // The program starts again over the same preferences.
  logging::LoggingBloc again(loggingPorts());
  auto p = hub(&again);
  EXPECT_EQ(p->shownEntries(), kFive);
}

TEST_F(SettingsScreenTest, OtherKeysAndKeyUpsDoNothingAndAHeldKeyTogglesPerRepeat) {
  logging::LoggingBloc bloc(loggingPorts());
  auto p = hub(&bloc);
  keyDown(p.get(), Qt::Key_D, Qt::NoModifier);
  keyDown(p.get(), Qt::Key_D, Qt::AltModifier);
  keyDown(p.get(), Qt::Key_E, Qt::ControlModifier);
  keyUp(p.get(), Qt::Key_D, Qt::ControlModifier);
  EXPECT_FALSE(bloc.isEnabled());
  EXPECT_EQ(p->shownEntries(), kFour);
  // Nothing at all may be written, which is stricter than finding a stored switch that is off.
  EXPECT_FALSE(prefs.getString(QStringLiteral("logging_settings")).has_value());

  // Held down: the first key-down and two repeats make three flips.
  keyDown(p.get(), Qt::Key_D, Qt::ControlModifier);
  // The switch goes on, off, on. Were repeats ignored, it would still be on after this one and the
  // next check would fail.
  keyDown(p.get(), Qt::Key_D, Qt::ControlModifier, true);
  EXPECT_FALSE(bloc.isEnabled());
  keyDown(p.get(), Qt::Key_D, Qt::ControlModifier, true);
  EXPECT_TRUE(bloc.isEnabled());
  EXPECT_EQ(p->shownEntries(), kFive);
}

TEST_F(SettingsScreenTest, TheShortcutWorksInAnyWindowWhileTheHubLivesAndNotAfter) {
  logging::LoggingBloc bloc(loggingPorts());
  auto p = hub(&bloc);
  // A page over the hub (here another window): the hub still hears the shortcut.
  QWidget other;
  other.resize(200, 200);
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  // The key goes to a window that is neither the hub nor its child, so the hub can hear it only by
  // listening beyond its own window.
  keyDown(&other, Qt::Key_D, Qt::ControlModifier);
  EXPECT_TRUE(bloc.isEnabled());
  EXPECT_EQ(p->shownEntries(), kFive);
  // The bloc outlives the page here. If anything of the hub still listened, the next key would
  // flip the switch from on to off.
  p.reset();
  keyDown(&other, Qt::Key_D, Qt::ControlModifier);
  EXPECT_TRUE(bloc.isEnabled());
}

}  // namespace
}  // namespace settings_hub
